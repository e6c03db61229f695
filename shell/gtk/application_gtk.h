// The Linux window shell: GTK 3 windows, each with one WebKitGTK web view.
//
// build_and_run (core/platform.h) makes an Application, builds it (GTK, web contexts), delivers the
// ready event (windows, then the setup hook) and runs the GTK main loop until the last window is
// destroyed. Everything here runs on the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/builder.h"
#include "gtk/gobject_ptr.h"

namespace virel::gtk {

class ShellWindow;

class Application final : public App {
 public:
  Application(Builder builder, ApplicationContext context);
  ~Application() override;

  Result<void> build();
  Result<void> ready();
  int run();

  Window* find_window(std::string_view label) override;
  const ApplicationContext& context() const override { return context_; }

  void window_destroyed(ShellWindow* window);

 private:
  Result<WebKitWebContext*> web_context_for(const WindowRecord& record);

  Builder builder_;
  ApplicationContext context_;
  std::map<std::string, GObjectPtr<WebKitWebContext>> web_contexts_;  // by data folder
  std::vector<std::unique_ptr<ShellWindow>> windows_;
  bool quitting_ = false;
};

}  // namespace virel::gtk
