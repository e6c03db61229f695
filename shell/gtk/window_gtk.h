// One native window: a GtkWindow holding one WebKitGTK web view. GTK owns the widgets; the core's
// ShellWindow owns this object and learns from it when GTK has destroyed the window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "core/window/shell.h"
#include "core/window/shell_platform.h"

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

  GtkWindow* native() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }

 private:
  WebViewWindow(GtkPlatform& platform, ShellWindow& window) : platform_(platform), shell_window_(window) {}
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer self);

  GtkPlatform& platform_;
  ShellWindow& shell_window_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  gulong destroy_handler_ = 0;
};

}  // namespace virel::gtk
