// What the application and the plugins see of the running window shell: its windows, looked up by
// label, each with one web view of the same label.
//
// The setup hook receives the running App on the main thread, where every window operation applies
// at once.
//
//   Result<void> setup(App& app) {
//     if (Window* main = app.find_window("main")) (void)main->set_title("Virel 智慧课堂");
//     return {};
//   }
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/startup/app_context.h"

namespace virel {

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string_view label() const = 0;
  virtual std::string title() const = 0;                       // UTF-8
  virtual Result<void> set_title(std::string_view title) = 0;  // UTF-8
};

class App {
 public:
  virtual ~App() = default;
  // The window whose web view carries `label`, provided it holds no web view of another label.
  virtual Window* find_window(std::string_view label) = 0;
  virtual std::vector<Window*> windows() = 0;  // in the order they were created
  virtual const ApplicationContext& context() const = 0;
};

}  // namespace virel
