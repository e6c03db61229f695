// The Windows backend: Win32 windows, each meant to hold one WebView2 web view.
//
// It implements the core's ShellPlatform and translates. The web engine itself plugs in through
// create_web_view(); this build has no engine adapter, so creating a web view fails with a message
// that says so, after the missing-runtime dialog when no runtime is installed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/window/shell.h"
#include "core/window/shell_platform.h"
#include "win32/clock_win32.h"
#include "win32/download_files_win32.h"
#include "win32/handle_win32.h"
#include "win32/instance_win32.h"
#include "win32/small_files_win32.h"

namespace virel::win32 {

class Win32Platform final : public ShellPlatform {
 public:
  Result<void> run_on_thread_and_join(const char* name, std::size_t stack_size, void (*body)(void*),
                                      void* argument) override;
  std::optional<Image> default_window_icon(std::span<const std::uint8_t> icon_group) override;
  AssetOriginForm asset_origin_form() const override;
  UnknownArguments unknown_arguments() const override { return UnknownArguments::ignored; }
  Result<std::array<std::uint8_t, 16>> random_key() override;
  Result<void> create_event_loop(const EngineSetup& setup) override;
  Result<std::optional<InstanceReply>> claim_instance(const std::string& name, const std::string& profile,
                                                      InstanceRequest request, InstanceRequested requested) override;
  Result<std::unique_ptr<NativeWindow>> create_window(ShellWindow& window, const WindowSetup& setup) override;
  int run_event_loop() override;
  void quit_event_loop(int code) override;
  std::vector<MonitorState> monitors() const override;
  std::optional<std::array<std::int64_t, 2>> cursor_position() const override;
  Theme theme() const override;
  Result<Image> decode_image(std::span<const std::uint8_t> bytes, const ImageSizeCheck& admit) const override;
  std::optional<std::string> installed_by(std::string_view package_name) const override;
  std::optional<std::string> user_folder(UserFolder folder) const override;
  std::string working_directory() const override;
  const PathRules& path_rules() const override { return windows_path_rules(); }
  Clock& clock() override { return clock_; }
  SmallFiles& files() override { return files_; }
  DownloadFiles& download_files() override { return download_files_; }
  void open_outside(const std::string& address) override;
  std::vector<std::string> preferred_languages() const override;

 private:
  LoopClock clock_;
  ProfileInstance instance_;
  Win32Files files_;
  Win32DownloadFiles download_files_{[this] {
    return DownloadFolders{user_folder(UserFolder::downloads), user_folder(UserFolder::home).value_or(""), true};
  }};
  std::optional<EngineSetup> setup_;
  std::optional<std::string> runtime_version_;  // of the WebView2 runtime found, if any
  IconHandle default_icon_;
  bool loop_running_ = false;
  bool quit_requested_ = false;
  int exit_code_ = 0;
};

// The per-user local application-data folder (FOLDERID_LocalAppData), if the system knows it.
std::optional<std::filesystem::path> local_app_data_folder();

// Creates `folder` and its missing parents.
Result<void> ensure_folder(const std::filesystem::path& folder);

}  // namespace virel::win32
