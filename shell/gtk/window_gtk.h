// One native window: a GtkWindow holding one WebKitGTK web view. GTK owns the widgets; the core's
// ShellWindow owns this object and learns from it when GTK has destroyed the window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "core/window/shell.h"
#include "core/window/shell_platform.h"
#include "gtk/downloads_gtk.h"
#include "gtk/question_gtk.h"

namespace virel::gtk {

class GtkPlatform;

class WebViewWindow final : public NativeWindow {
 public:
  static Result<std::unique_ptr<WebViewWindow>> create(GtkPlatform& platform, ShellWindow& window,
                                                       const WindowSetup& setup, WebKitWebContext* web_context);
  ~WebViewWindow() override;
  WebViewWindow(const WebViewWindow&) = delete;
  WebViewWindow& operator=(const WebViewWindow&) = delete;

  std::string title() const override;
  Result<void> set_title(std::string_view title) override;
  void evaluate_script(const std::string& script) override;
  void close() override;
  // Queries and the commands that change the window: window_queries_gtk.cpp, menus in menu_gtk.cpp.
  WindowState state() const override;
  void toggle_maximize() override;
  void present(const std::string& startup_id) override;
  void toggle_devtools() override;
  void run_editing_command(std::string_view command) override;
  Result<void> set_menu_bar(const MenuModel& menu, MenuActivated activated) override;
  Result<void> update_menu_item(const MenuEntry& item) override;
  Result<void> popup_menu(const MenuModel& menu, MenuPosition at, MenuActivated done) override;
  QuestionId ask(const Question& question, QuestionAnswered answered) override;
  void withdraw(QuestionId question) override;
  void show_strip(const Strip& strip, StripAnswered answered) override { strip_->show(strip, std::move(answered)); }
  void hide_strip() override { strip_->hide(); }
  // The page's primitives; the engine's side of the recovery is in recovery_gtk.cpp.
  void navigate(const std::string& address) override;
  void reload(bool bypass_cache) override;
  void go_back() override;
  void go_forward() override;
  void show_page(const std::string& html) override;
  void end_content_process() override;
  void show_at(const Rect& content) override;
  // Closing (the core's WindowClosing decides): everything over the window gives way, the page is
  // asked through the engine, the window goes.
  void give_way() override;
  bool page_answers() const override;
  void ask_page() override;
  void close_now() override;

  GtkWindow* native() const { return window_; }
  ShellWindow& shell_window() const { return shell_window_; }
  WebKitWebView* web_view() const { return web_view_; }

 private:
  WebViewWindow(GtkPlatform& platform, ShellWindow& window) : platform_(platform), shell_window_(window) {}
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer self);
  // Every menu of the window that is open (the menu bar's, a popup) closes with nothing chosen:
  // menu_gtk.cpp.
  void close_menus();

  GtkPlatform& platform_;
  ShellWindow& shell_window_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  gulong destroy_handler_ = 0;
  GtkWidget* menu_bar_ = nullptr;         // owned by the window once set
  GtkAccelGroup* accelerators_ = nullptr;  // the menu bar's, owned by the window
  struct BarItemsOfWindow;                 // the menu bar's items by id (menu_gtk.cpp)
  std::shared_ptr<BarItemsOfWindow> bar_items_;
  std::optional<WindowQuestions> questions_;  // over window_
  std::unique_ptr<DownloadStrip> strip_;      // below the web view
};

// Reports the window's events (size, position, focus, scale, theme, close button) to `window`.
void connect_window_events(GtkWindow* native, ShellWindow& window);

}  // namespace virel::gtk
