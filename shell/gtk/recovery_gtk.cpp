#include "gtk/recovery_gtk.h"

#include <gtk/gtk.h>

#include <optional>
#include <string_view>

#include "core/window/shell.h"
#include "gtk/gobject_ptr.h"
#include "gtk/platform_gtk.h"

namespace virel::gtk {

struct Choosing;

namespace {

constexpr char kDataKey[] = "virel-recovery";
// The address of the client's own page: of no scheme the engine fetches, so its origin is opaque.
constexpr char kOurPageAddress[] = "about:virel-failure";

// What the translation keeps of one web view: which load is the client's own page, and the
// page's script dialogs that are open.
struct Recovery {
  GtkPlatform& platform;
  WebKitWebView* web_view;
  bool our_page_asked = false;  // show_our_page() asked for it; its load has not started
  bool our_load = false;        // the load under way is the client's own page
  unsigned page_dialogs = 0;
  gulong network_handler = 0;
  GtkFileChooserNative* chooser = nullptr;  // the page's file chooser, while open
  Choosing* choosing = nullptr;             // what its answer goes to

  Recovery(GtkPlatform& p, WebKitWebView* w) : platform(p), web_view(w) {}
  // Reached when the web view is finalized: its own signals are gone, the monitor's is this one's.
  ~Recovery() { g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler); }
  Recovery(const Recovery&) = delete;
  Recovery& operator=(const Recovery&) = delete;

  // The window's machine; none once the window has gone, which may be before its web view.
  PageRecovery* machine() const {
    ShellWindow* window = platform.window_for(web_view);
    return window != nullptr ? &window->recovery() : nullptr;
  }
};

Recovery* recovery_of(WebKitWebView* web_view) {
  return static_cast<Recovery*>(g_object_get_data(G_OBJECT(web_view), kDataKey));
}

std::string uri_of(WebKitWebView* web_view) {
  const char* uri = webkit_web_view_get_uri(web_view);
  return uri != nullptr ? uri : "";
}

// The engine's reason for a failed load; nothing for the loads that did not fail but were stopped
// on purpose (a newer load, a response handed elsewhere, such as a download, or turned away).
std::optional<FailureKind> failure_kind(const GError* error) {
  if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) return std::nullopt;
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR) return std::nullopt;
  if (error->domain == G_RESOLVER_ERROR) return FailureKind::host_not_found;
  if (error->domain == G_TLS_ERROR) {
    return error->code == G_TLS_ERROR_BAD_CERTIFICATE ? FailureKind::certificate : FailureKind::connection_reset;
  }
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED: return std::nullopt;
      case G_IO_ERROR_CONNECTION_REFUSED: return FailureKind::connection_refused;
      case G_IO_ERROR_TIMED_OUT: return FailureKind::timed_out;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE: return FailureKind::offline;
      case G_IO_ERROR_CONNECTION_CLOSED:  // the same code as G_IO_ERROR_BROKEN_PIPE
      case G_IO_ERROR_PARTIAL_INPUT:
      case G_IO_ERROR_NOT_CONNECTED: return FailureKind::connection_reset;
      default: break;
    }
  }
  return FailureKind::other;
}

bool network_available() { return g_network_monitor_get_network_available(g_network_monitor_get_default()); }

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
  auto& self = *static_cast<Recovery*>(data);
  PageRecovery* machine = self.machine();
  if (machine == nullptr) return;
  switch (event) {
    case WEBKIT_LOAD_STARTED: {
      const std::string uri = uri_of(web_view);
      self.our_load = self.our_page_asked && uri == kOurPageAddress;
      if (self.our_load) self.our_page_asked = false;
      return machine->load_started(uri, self.our_load);
    }
    case WEBKIT_LOAD_COMMITTED: return machine->load_committed(uri_of(web_view), self.our_load);
    case WEBKIT_LOAD_REDIRECTED: return machine->load_redirected(uri_of(web_view));
    case WEBKIT_LOAD_FINISHED: return machine->load_finished();
  }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  PageRecovery* machine = static_cast<Recovery*>(data)->machine();
  return machine != nullptr && machine->load_failed(failure_kind(error), network_available());
}

// The certificate is never accepted here: the load ends, and the failure page names the problem.
gboolean on_tls_failed(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
  PageRecovery* machine = static_cast<Recovery*>(data)->machine();
  return machine != nullptr && machine->load_failed(FailureKind::certificate, network_available());
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  PageRecovery* machine = static_cast<Recovery*>(data)->machine();
  if (machine == nullptr) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const auto status = webkit_uri_response_get_status_code(webkit_response_policy_decision_get_response(response));
    if (!machine->load_answered(static_cast<int>(status))) return FALSE;
    // Turned away before the engine shows it; the load then fails as stopped on purpose.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr || !machine->navigation_requested(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);  // never fetched
  return TRUE;
}

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  if (PageRecovery* machine = static_cast<Recovery*>(data)->machine()) machine->network_changed(available);
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& self = *static_cast<Recovery*>(data);
  PageRecovery* machine = self.machine();
  if (machine == nullptr) return;
  // The page's dialogs went with its process.
  for (; self.page_dialogs > 0; --self.page_dialogs) machine->modal_closed();
  // Ended by this client (Reload on a stuck page, maybe in another window sharing the process).
  machine->content_process_ended(reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API);
}

void on_responsive_changed(GObject* web_view, GParamSpec*, gpointer data) {
  PageRecovery* machine = static_cast<Recovery*>(data)->machine();
  if (machine == nullptr) return;
  if (webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(web_view))) return machine->responsive();
  machine->unresponsive(Unresponsive::until_responsive);
}

// The engine draws a page's alert, confirm and prompt inside the web view, as a child that it
// removes when the dialog closes. A page's question on leaving is the window's own (closing_gtk).
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
  auto& self = *static_cast<Recovery*>(data);
  if (PageRecovery* machine = self.machine()) {
    ++self.page_dialogs;
    machine->modal_opened();
  }
  return FALSE;  // the engine shows it as always
}

void on_child_removed(GtkContainer*, GtkWidget*, gpointer data) {
  auto& self = *static_cast<Recovery*>(data);
  if (self.page_dialogs == 0) return;
  --self.page_dialogs;
  if (PageRecovery* machine = self.machine()) machine->modal_closed();
}

void run_print_dialog(Recovery& self, WebKitPrintOperation* operation);

// A page's window.print(), from any frame: carried out only on the person's gesture, and cancelled
// (TRUE) otherwise.
gboolean on_print(WebKitWebView* web_view, WebKitPrintOperation* operation, gpointer data) {
  auto& self = *static_cast<Recovery*>(data);
  ShellWindow* window = self.platform.window_for(web_view);
  if (window != nullptr && window->print().page_asks()) run_print_dialog(self, operation);
  return TRUE;
}

}  // namespace

// The page's file input: the engine's own chooser, seen while it is open.
struct Choosing {
  GWeakRef web_view;
  GObjectPtr<WebKitFileChooserRequest> request;
  GtkPlatform& platform;
};

namespace {

void chooser_closed(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* choosing = static_cast<Choosing*>(data);
  WebKitFileChooserRequest* request = choosing->request.get();
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    GPtrArray* names = g_ptr_array_new_with_free_func(g_free);
    for (GSList* file = files; file != nullptr; file = file->next) g_ptr_array_add(names, file->data);
    g_ptr_array_add(names, nullptr);
    g_slist_free(files);
    webkit_file_chooser_request_select_files(request, reinterpret_cast<const gchar* const*>(names->pdata));
    g_ptr_array_unref(names);
  } else {
    webkit_file_chooser_request_cancel(request);
  }
  if (GObjectPtr<GObject> web_view{static_cast<GObject*>(g_weak_ref_get(&choosing->web_view))}) {
    if (Recovery* self = recovery_of(WEBKIT_WEB_VIEW(web_view.get())); self != nullptr && self->choosing == choosing) {
      self->chooser = nullptr;
      self->choosing = nullptr;
    }
    if (ShellWindow* window = choosing->platform.window_for(WEBKIT_WEB_VIEW(web_view.get()))) {
      window->recovery().modal_closed();
    }
  }
  g_weak_ref_clear(&choosing->web_view);
  delete choosing;
  g_object_unref(dialog);
}

gboolean on_file_chooser(WebKitWebView* web_view, WebKitFileChooserRequest* request, gpointer data) {
  auto& self = *static_cast<Recovery*>(data);
  ShellWindow* window = self.platform.window_for(web_view);
  if (window == nullptr) return FALSE;
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
  const bool chinese = window->shell().language() == Language::chinese;
  const char* title = chinese ? "选择文件" : multiple ? "Select Files" : "Select File";
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(web_view));
  GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title, parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  if (parent != nullptr) gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog), filter);
  }
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), multiple);
  if (const gchar* const* selected = webkit_file_chooser_request_get_selected_files(request);
      selected != nullptr && selected[0] != nullptr) {
    gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), selected[0]);
  }
  auto* choosing = new Choosing{{}, GObjectPtr<WebKitFileChooserRequest>{WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request))},
                                self.platform};
  g_weak_ref_init(&choosing->web_view, web_view);
  g_signal_connect(dialog, "response", G_CALLBACK(&chooser_closed), choosing);
  self.chooser = dialog;
  self.choosing = choosing;
  window->recovery().modal_opened();
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return TRUE;
}

}  // namespace

void connect_recovery(WebKitWebView* web_view, GtkPlatform& platform) {
  auto* self = new Recovery(platform, web_view);
  g_object_set_data_full(G_OBJECT(web_view), kDataKey, self, [](gpointer p) { delete static_cast<Recovery*>(p); });
  g_signal_connect(web_view, "load-changed", G_CALLBACK(&on_load_changed), self);
  g_signal_connect(web_view, "load-failed", G_CALLBACK(&on_load_failed), self);
  g_signal_connect(web_view, "load-failed-with-tls-errors", G_CALLBACK(&on_tls_failed), self);
  g_signal_connect(web_view, "decide-policy", G_CALLBACK(&on_decide_policy), self);
  g_signal_connect(web_view, "web-process-terminated", G_CALLBACK(&on_terminated), self);
  g_signal_connect(web_view, "notify::is-web-process-responsive", G_CALLBACK(&on_responsive_changed), self);
  g_signal_connect(web_view, "script-dialog", G_CALLBACK(&on_script_dialog), self);
  g_signal_connect(web_view, "remove", G_CALLBACK(&on_child_removed), self);
  g_signal_connect(web_view, "print", G_CALLBACK(&on_print), self);
  g_signal_connect(web_view, "run-file-chooser", G_CALLBACK(&on_file_chooser), self);
  self->network_handler = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                           G_CALLBACK(&on_network_changed), self);
}

void show_our_page(WebKitWebView* web_view, const std::string& html) {
  if (Recovery* self = recovery_of(web_view)) self->our_page_asked = true;
  webkit_web_view_load_alternate_html(web_view, html.c_str(), kOurPageAddress, nullptr);
}

void end_content_process(WebKitWebView* web_view) { webkit_web_view_terminate_web_process(web_view); }

namespace {

// The dialog runs a loop of its own, in which the window may go.
void run_print_dialog(Recovery& self, WebKitPrintOperation* operation) {
  GtkPlatform& platform = self.platform;
  GObjectPtr<WebKitWebView> held{WEBKIT_WEB_VIEW(g_object_ref(self.web_view))};
  WebKitWebView* web_view = held.get();
  GObjectPtr<WebKitPrintOperation> printing{operation != nullptr ? WEBKIT_PRINT_OPERATION(g_object_ref(operation))
                                                                 : webkit_print_operation_new(web_view)};
  if (ShellWindow* window = platform.window_for(web_view)) window->recovery().modal_opened();
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(web_view));
  GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  const WebKitPrintOperationResponse response = webkit_print_operation_run_dialog(printing.get(), parent);
  if (ShellWindow* window = platform.window_for(web_view)) {
    window->recovery().modal_closed();
    window->print().dialog_closed();
  }
  // Printing goes on after the dialog: the operation stays until it has finished.
  if (response == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    g_signal_connect(printing.release(), "finished", G_CALLBACK(+[](WebKitPrintOperation* done, gpointer) {
                       g_object_unref(done);
                     }), nullptr);
  }
}

}  // namespace

void print_from_key(WebKitWebView* web_view) {
  Recovery* self = recovery_of(web_view);
  ShellWindow* window = self != nullptr ? self->platform.window_for(web_view) : nullptr;
  if (window != nullptr && window->print().key_pressed()) run_print_dialog(*self, nullptr);
}

void cancel_dialogs(WebKitWebView* web_view) {
  Recovery* self = recovery_of(web_view);
  if (self == nullptr) return;
  if (self->chooser != nullptr) {
    // Hidden, a chooser answers nothing: its cancel is sent here.
    GtkFileChooserNative* chooser = self->chooser;
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(chooser));
    chooser_closed(GTK_NATIVE_DIALOG(chooser), GTK_RESPONSE_CANCEL, self->choosing);
  }
  // The print dialog, and any other dialog over the window (a dialog of the engine's own).
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(web_view));
  if (!gtk_widget_is_toplevel(top)) return;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* node = toplevels; node != nullptr; node = node->next) g_object_ref(node->data);
  for (GList* node = toplevels; node != nullptr; node = node->next) {
    auto* candidate = GTK_WINDOW(node->data);
    if (GTK_IS_DIALOG(candidate) && gtk_window_get_transient_for(candidate) == GTK_WINDOW(top) &&
        gtk_widget_get_visible(GTK_WIDGET(candidate))) {
      gtk_dialog_response(GTK_DIALOG(candidate), GTK_RESPONSE_CANCEL);
    }
  }
  g_list_free_full(toplevels, g_object_unref);
}

}  // namespace virel::gtk
