// The client's entry for the command round-trip benchmark: the shipped start-up sequence and setup
// hook, opening the round-trip page (ui/index.html here), which measures in the page and writes its
// result to the document's title. The hook prints that title once it holds a result and ends the
// event loop:
//   roundtrip {"invoke": {...}, "fetch": {...}, ...}      or    roundtrip-error <what failed>
#include <gtk/gtk.h>

#include <cstdio>
#include <string_view>

#include "client.h"
#include "gtk/window_gtk.h"

namespace {

void on_title(WebKitWebView* web_view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(web_view);
  if (title == nullptr || !std::string_view(title).starts_with("roundtrip")) return;
  std::printf("%s\n", title);
  std::fflush(stdout);
  gtk_main_quit();
}

virel::Result<void> setup(virel::App& app) {
  virel::Window* window = app.find_window("main");
  auto* native = window != nullptr ? dynamic_cast<virel::gtk::WebViewWindow*>(static_cast<virel::ShellWindow*>(window)->native())
                                   : nullptr;
  if (native == nullptr) return virel::Error{"the round-trip client has no main web view"};
  g_signal_connect(native->web_view(), "notify::title", G_CALLBACK(&on_title), nullptr);
  return {};
}

}  // namespace

int main() { return virel::run_client(virel::Builder::with_defaults().setup(&setup), virel::generated::compiled_app()); }
