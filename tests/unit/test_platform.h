// A platform for the core's unit tests: real threads (the Linux system calls), windows that only
// record what the shell asked of them, and an event loop that is a flag.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/icon/icon.h"
#include "core/window/shell.h"
#include "core/window/shell_platform.h"
#include "gtk/png_decoder_gtk.h"
#include "gtk/system_linux.h"

namespace virel::testing {

// What the shell asked of all windows, in order.
struct WindowLog {
  std::vector<std::string> scripts;
  std::vector<std::string> closes;  // labels
  bool close_at_once = false;       // close() reports closed() before it returns, as some platforms do
};

class RecordingWindow final : public NativeWindow {
 public:
  RecordingWindow(ShellWindow& window, WindowLog& log) : window_(window), log_(log) {}
  std::string title() const override { return title_; }
  Result<void> set_title(std::string_view title) override {
    title_ = std::string(title);
    return {};
  }
  void evaluate_script(const std::string& script) override { log_.scripts.push_back(script); }
  void close() override {
    log_.closes.emplace_back(window_.label());
    if (log_.close_at_once) window_.closed();  // deletes `this`
  }

 private:
  std::string title_;
  ShellWindow& window_;
  WindowLog& log_;
};

class TestPlatform final : public ShellPlatform {
 public:
  Result<void> run_on_thread_and_join(const char* name, std::size_t stack_size, void (*body)(void*),
                                      void* argument) override {
    return gtk::run_on_thread_and_join(name, stack_size, body, argument);
  }
  std::optional<Image> default_window_icon(std::span<const std::uint8_t> icon_group) override {
    return load_default_window_icon(icon_group, IconSize{32, 32}, &gtk::decode_png);
  }
  AssetOriginForm asset_origin_form() const override { return form; }
  Result<std::array<std::uint8_t, 16>> random_key() override { return key; }
  Result<void> create_event_loop(const EngineSetup& given) override {
    setup = given;
    return refuse_loop ? Result<void>(Error{"no loop here"}) : Result<void>();
  }
  Result<std::unique_ptr<NativeWindow>> create_window(ShellWindow& window, const WindowSetup& given) override {
    if (refuse_window == given.record.label) return Error{"cannot create window " + given.record.label};
    created.push_back({&window, given.start_address});
    return std::unique_ptr<NativeWindow>(std::make_unique<RecordingWindow>(window, log));
  }
  int run_event_loop() override {
    ran = true;
    return quit_code.value_or(-1);
  }
  void quit_event_loop(int code) override { quit_code = code; }

  struct Created {
    ShellWindow* window;
    std::string start_address;
  };
  AssetOriginForm form = AssetOriginForm::custom_scheme;
  std::array<std::uint8_t, 16> key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  bool refuse_loop = false;
  std::string refuse_window;
  std::optional<EngineSetup> setup;
  std::vector<Created> created;
  WindowLog log;
  bool ran = false;
  std::optional<int> quit_code;
};

}  // namespace virel::testing
