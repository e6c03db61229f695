// One application window: a GtkWindow holding one WebKitGTK web view, both labelled by the window
// record. GTK owns the native window; the Application owns this object and drops it when GTK
// destroys the window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "core/window/app.h"
#include "core/startup/config_record.h"

namespace virel::gtk {

class Application;

class ShellWindow final : public Window {
 public:
  static Result<std::unique_ptr<ShellWindow>> create(Application& app, const WindowRecord& record,
                                                     WebKitWebContext* web_context);
  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  std::string_view label() const override { return label_; }
  std::string title() const override;
  Result<void> set_title(std::string_view title) override;

  // The origin of the window's start page, which local assets answer (window_origin.h).
  const std::string& origin() const { return origin_; }

  GtkWindow* native() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }

 private:
  ShellWindow(Application& app, std::string label, std::string origin)
      : app_(app), label_(std::move(label)), origin_(std::move(origin)) {}
  static void on_destroy(GtkWidget* widget, gpointer self);

  Application& app_;
  std::string label_;
  std::string origin_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  gulong destroy_handler_ = 0;
};

}  // namespace virel::gtk
