// The bare-engine baseline of the start-up benchmark: the smallest GTK 3 + WebKitGTK 4.1 program
// that shows the splash page as the client does. One window of the client's size, one web view,
// the page's bytes (ui/index.html, embedded as they are) answered from a URI scheme of its own;
// nothing else. It reports the end of the load as the client's bench entry does (load_report.h).
//
//   bare-engine                       the bare engine
//   bare-engine --user-script FILE --sandbox
//                                     and FILE injected into every frame at document start, as the
//                                     client injects its bridge script, with the engine's sandbox
//                                     on, as the client runs: the fair baseline, whose page starts
//                                     the JavaScript engine in a sandboxed web process as the
//                                     client's does
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <span>
#include <string_view>

#include "load_report.h"
#include "splash_page.h"

namespace {

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  const std::span<const unsigned char> page = virel::bench::kSplashPage;
  GInputStream* stream = g_memory_input_stream_new_from_data(page.data(), static_cast<gssize>(page.size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page.size()), "text/html");
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const bool sandboxed = argc == 4 && std::string_view(argv[3]) == "--sandbox";
  if ((argc == 3 || sandboxed) && std::string_view(argv[1]) == "--user-script") {
    gchar* source = nullptr;
    if (!g_file_get_contents(argv[2], &source, nullptr, nullptr)) {
      std::fprintf(stderr, "bare-engine: cannot read %s\n", argv[2]);
      return 1;
    }
    WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_free(source);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: bare-engine [--user-script FILE [--sandbox]]\n");
    return 2;
  }
  WebKitWebContext* context = webkit_web_context_get_default();
  if (sandboxed) webkit_web_context_set_sandbox_enabled(context, TRUE);  // before any web process
  webkit_web_context_register_uri_scheme(context, "bare", &serve_page, nullptr, nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* web_view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), web_view);
  virel::bench::report_first_load(WEBKIT_WEB_VIEW(web_view));
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web_view), "bare://localhost/index.html");
  gtk_widget_show_all(window);
  virel::bench::report_load_started();
  gtk_main();
  return 0;
}
