// The shell's NativeWindow on Windows: a Win32Window whose client area holds one WebView2
// controller. The engine builds its environment and controller asynchronously on the event loop;
// until the controller exists the window stays hidden, and a failure on the way ends the process
// as a failed setup does.
//
// The adapter only translates: settings come from the window record, the asset origin and the
// command endpoint are answered by the core (webview2_requests.h), the page opened is the shell's.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/window/shell.h"
#include "core/window/shell_platform.h"
#include "win32/keys_win32.h"
#include "win32/menu_win32.h"
#include "win32/permissions_win32.h"
#include "win32/question_win32.h"
#include "win32/recovery_win32.h"
#include "win32/webview2_com.h"
#include "win32/downloads_win32.h"
#include "win32/webview2_loader.h"
#include "win32/new_windows_win32.h"
#include "win32/window_win32.h"

namespace virel::win32 {

struct WebView2Setup {
  const EngineSetup& engine;
  const WindowSetup& window;
  std::optional<std::filesystem::path> data_folder;  // none: the engine's default
  CreateEnvironmentEntry create_environment;
  std::function<void(const std::string&)> failed;    // a failure after create() returned
};

class WebView2Window final : public NativeWindow {
 public:
  static Result<std::unique_ptr<WebView2Window>> create(ShellWindow& shell_window, std::unique_ptr<Win32Window> window,
                                                        WebView2Setup setup);
  ~WebView2Window() override;
  WebView2Window(const WebView2Window&) = delete;
  WebView2Window& operator=(const WebView2Window&) = delete;

  std::string title() const override { return window_->title(); }
  Result<void> set_title(std::string_view title) override { return window_->set_title(title); }
  void evaluate_script(const std::string& script) override;
  void close() override { window_->close(); }
  WindowState state() const override;
  void toggle_maximize() override;
  void present(const std::string&) override { window_->present(); }
  void toggle_devtools() override;
  void run_editing_command(std::string_view command) override;
  Result<void> set_menu_bar(const MenuModel& menu, MenuActivated activated) override;
  Result<void> update_menu_item(const MenuEntry& item) override;
  Result<void> popup_menu(const MenuModel& menu, MenuPosition at, MenuActivated done) override;
  QuestionId ask(const Question& question, QuestionAnswered answered) override {
    return questions_.ask(question, std::move(answered));
  }
  void withdraw(QuestionId question) override { questions_.withdraw(question); }
  void show_strip(const Strip& strip, StripAnswered answered) override {
    if (downloads_) downloads_->show_strip(strip, std::move(answered));
  }
  void hide_strip() override {
    if (downloads_) downloads_->hide_strip();
  }
  // The page's primitives; the engine's side of the recovery is in recovery_win32.cpp.
  void navigate(const std::string& address) override;
  void reload(bool bypass_cache) override;
  void go_back() override;
  void go_forward() override;
  void show_page(const std::string& html) override;
  void end_content_process() override;
  void show_at(const Rect& content) override;
  // Closing, as the core's WindowClosing decides. The engine has no call that asks the page before
  // its window goes (its beforeunload), so the page is never asked: the window goes at once.
  void give_way() override;
  bool page_answers() const override { return false; }
  void ask_page() override { close_now(); }
  void close_now() override { window_->destroy_later(); }

 private:
  WebView2Window(ShellWindow& shell_window, std::unique_ptr<Win32Window> window, WebView2Setup& setup);
  Result<void> start();
  Result<void> create_environment();
  Result<void> environment_ready(ICoreWebView2Environment* environment);
  Result<void> controller_ready(ICoreWebView2Controller* controller);
  Result<void> configure_settings();
  Result<void> serve_our_hosts();
  Result<void> follow_messages();
  void leave_profile();
  Result<void> follow_pages();
  Result<void> follow_requests();
  ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> start_when_bridged();
  void fit_to_client();
  void fail(const std::string& message);
  // The engine's browser process ended: a new engine and web view open `end.address`, or the
  // client ends as a failed setup does.
  void engine_ended(const EngineEnd& end, int exit_code);
  void observe(UINT message, WPARAM wparam, LPARAM lparam);
  template <class Handler, class Made>
  ComPtr<Handler> on_completion(const char* what, Result<void> (WebView2Window::*next)(Made*));

  ShellWindow& shell_window_;
  std::unique_ptr<Win32Window> window_;
  std::string bridge_script_;
  std::string start_address_;  // what the web view opens first: the start page, or the page it showed
  CreateEnvironmentEntry create_environment_;
  std::optional<std::filesystem::path> data_folder_;
  std::wstring profile_;  // the engine's data folder; empty: its default
  std::function<void(const std::string&)> failed_;
  // Cleared when this window goes, so that a callback of the engine arriving later does nothing.
  std::shared_ptr<WebView2Window*> self_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  // Permission requests and new windows of the page (permissions_win32.h, new_windows_win32.h).
  std::unique_ptr<PermissionEvents> permissions_;
  std::unique_ptr<NewWindows> new_windows_;
  // A window made for a page's new-window request: the engine fills it, and its page may close it.
  std::optional<PendingNewWindow> opened_for_;
  bool opened_by_page_ = false;
  WindowMenus menus_;
  WindowQuestions questions_;
  std::unique_ptr<WebView2Downloads> downloads_;
  std::unique_ptr<WebViewRecovery> recovery_;
  std::unique_ptr<WindowKeys> keys_;
};

}  // namespace virel::win32
