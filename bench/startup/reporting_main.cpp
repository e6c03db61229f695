// The shipped client's entry (app/src/main.cpp), for the start-up benchmark: the same start-up
// sequence and setup hook, and in the hook two more steps, which report the moment the hook runs
// (the window shown, its page requested) and the moment the engine has finished loading the start
// page (load_report.h). The shipped executable does not contain it.
#include "client.h"
#include "gtk/window_gtk.h"
#include "load_report.h"

namespace {

constexpr const char* kMainWindow = "main";
constexpr const char* kTitle = "Virel 智慧课堂";

// The hook runs after the window has started loading and before the event loop runs, so the load
// cannot finish before the handler is connected.
virel::Result<void> setup(virel::App& app) {
  if (virel::Window* window = app.find_window(kMainWindow)) {
    (void)window->set_title(kTitle);
    auto* native = dynamic_cast<virel::gtk::WebViewWindow*>(static_cast<virel::ShellWindow*>(window)->native());
    if (native != nullptr) virel::bench::report_first_load(native->web_view());
  }
  virel::bench::report_load_started();
  return {};
}

}  // namespace

int main() { return virel::run_client(virel::Builder::with_defaults().setup(&setup), virel::generated::compiled_app()); }
