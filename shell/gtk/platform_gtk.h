// The Linux backend: GTK 3 windows, each with one WebKitGTK web view.
//
// It implements the core's ShellPlatform and translates: the engine's scheme requests and window
// signals go to the calling window's ShellWindow, whose answers it writes back. Everything runs on
// the main thread: the engine calls the scheme handlers there too.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webkit2/webkit2.h>

#include <map>
#include <optional>
#include <string>

#include "core/window/shell.h"
#include "core/window/shell_platform.h"
#include "gtk/clock_gtk.h"
#include "gtk/download_files_linux.h"
#include "gtk/gobject_ptr.h"
#include "gtk/instance_gtk.h"
#include "gtk/small_files_linux.h"

namespace virel::gtk {

class WebViewWindow;

class GtkPlatform final : public ShellPlatform {
 public:
  Result<void> run_on_thread_and_join(const char* name, std::size_t stack_size, void (*body)(void*),
                                      void* argument) override;
  std::optional<Image> default_window_icon(std::span<const std::uint8_t> icon_group) override;
  AssetOriginForm asset_origin_form() const override;
  Result<std::array<std::uint8_t, 16>> random_key() override;
  Result<void> create_event_loop(const EngineSetup& setup) override;
  Result<std::optional<InstanceReply>> claim_instance(const std::string& name, const std::string& profile,
                                                      InstanceRequest request, InstanceRequested requested) override;
  Result<std::unique_ptr<NativeWindow>> create_window(ShellWindow& window, const WindowSetup& setup) override;
  int run_event_loop() override;
  void quit_event_loop(int code) override;
  // Platform-wide queries: platform_queries_gtk.cpp.
  std::vector<MonitorState> monitors() const override;
  std::optional<std::array<std::int64_t, 2>> cursor_position() const override;
  Theme theme() const override;
  Result<Image> decode_image(std::span<const std::uint8_t> bytes, const ImageSizeCheck& admit) const override;
  std::optional<std::string> installed_by(std::string_view package_name) const override;
  std::optional<std::string> user_folder(UserFolder folder) const override;
  std::string working_directory() const override;
  const PathRules& path_rules() const override { return posix_path_rules(); }
  Clock& clock() override { return clock_; }
  SmallFiles& files() override { return files_; }
  DownloadFiles& download_files() override { return download_files_; }
  void open_outside(const std::string& address) override;
  std::vector<std::string> preferred_languages() const override;

  // What the windows and the scheme handlers need.
  // A new web view's own user content: the bridge, in every frame.
  GObjectPtr<WebKitUserContentManager> user_content() const;
  GdkPixbuf* default_icon() const { return default_icon_.get(); }
  const EngineSetup& engine_setup() const { return *setup_; }
  ShellWindow* window_for(WebKitWebView* web_view) const;
  WebViewWindow* native_window_of(GtkWindow* window) const;  // null for a window not of ours
  void add_web_view(WebKitWebView* web_view, ShellWindow& window) { web_views_[web_view] = &window; }
  void remove_web_view(WebKitWebView* web_view) { web_views_.erase(web_view); }

 private:
  Result<WebKitWebContext*> web_context_for(const WindowRecord& record);

  LoopClock clock_;
  ProfileInstance instance_;
  PosixFiles files_;
  PosixDownloadFiles download_files_{[this] {
    return DownloadFolders{user_folder(UserFolder::downloads), user_folder(UserFolder::home).value_or("/")};
  }};
  std::optional<EngineSetup> setup_;
  GObjectPtr<GdkPixbuf> default_icon_;
  std::map<std::string, GObjectPtr<WebKitWebContext>> web_contexts_;  // by data folder
  std::map<WebKitWebView*, ShellWindow*> web_views_;
  bool loop_running_ = false;
  bool quit_requested_ = false;
  int exit_code_ = 0;
};

// The language of the client's own pages and dialogs, from the desktop's locale settings.
Language desktop_language();

// The engine's requests of the shell's two URI schemes; `data` is the GtkPlatform.
void handle_scheme_request(WebKitURISchemeRequest* request, gpointer data);

}  // namespace virel::gtk
