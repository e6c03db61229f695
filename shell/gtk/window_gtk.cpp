#include "gtk/window_gtk.h"

#include <cmath>

#include "core/window/devtools_policy.h"
#include "core/window/geometry.h"
#include "gtk/closing_gtk.h"
#include "gtk/frame_extents_gtk.h"
#include "gtk/gobject_ptr.h"
#include "gtk/drops_gtk.h"
#include "gtk/keys_gtk.h"
#include "gtk/new_windows_gtk.h"
#include "gtk/permissions_gtk.h"
#include "gtk/platform_gtk.h"
#include "gtk/recovery_gtk.h"

namespace virel::gtk {
namespace {

// The primary monitor in physical pixels. GDK reports application pixels and an integer scale.
Monitor primary_monitor(GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  Monitor result;
  if (monitor == nullptr) return result;
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  auto physical = [scale](const GdkRectangle& r) {
    return Rect{std::int64_t{r.x} * scale, std::int64_t{r.y} * scale, std::int64_t{r.width} * scale,
                std::int64_t{r.height} * scale};
  };
  GdkRectangle bounds;
  gdk_monitor_get_geometry(monitor, &bounds);
  GdkRectangle work_area;
  gdk_monitor_get_workarea(monitor, &work_area);
  result.bounds = physical(bounds);
  if (work_area.width > 0 && work_area.height > 0) result.work_area = physical(work_area);
  result.scale = scale;
  return result;
}

int to_logical(std::uint32_t physical, double scale) {
  return static_cast<int>(std::lround(static_cast<double>(physical) / scale));
}

void apply_geometry(GtkWindow* window, const WindowRecord& record) {
  const Monitor monitor = primary_monitor(gtk_widget_get_display(GTK_WIDGET(window)));
  // An X11 window manager positions its frame where the window asks: place the frame.
  const WindowGeometry geometry = place_window(record, monitor, frame_extents(window));
  const double scale = monitor.scale;

  gtk_window_set_default_size(window, to_logical(geometry.content.width, scale),
                              to_logical(geometry.content.height, scale));
  GdkGeometry hints{};
  int mask = 0;
  if (geometry.min_content) {
    hints.min_width = to_logical(geometry.min_content->width, scale);
    hints.min_height = to_logical(geometry.min_content->height, scale);
    mask |= GDK_HINT_MIN_SIZE;
    // And of the web view itself: client-side decorations (Wayland) would count in the hints.
    gtk_widget_set_size_request(gtk_bin_get_child(GTK_BIN(window)), hints.min_width, hints.min_height);
  }
  if (geometry.max_content) {
    hints.max_width = std::min(to_logical(geometry.max_content->width, scale), G_MAXINT / 2);
    hints.max_height = std::min(to_logical(geometry.max_content->height, scale), G_MAXINT / 2);
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (geometry.position) mask |= GDK_HINT_USER_POS;  // kept as given, even partly off the screen
  if (mask != 0) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  if (geometry.position) {
    gtk_window_move(window, static_cast<int>(std::trunc(geometry.position->x)),
                    static_cast<int>(std::trunc(geometry.position->y)));
  }
}

void apply_window_settings(GtkWindow* window, const WindowRecord& record) {
  gtk_window_set_resizable(window, record.resizable);
  gtk_window_set_decorated(window, record.decorations);
  gtk_window_set_deletable(window, record.closable);
  gtk_window_set_keep_above(window, record.always_on_top);
  gtk_window_set_keep_below(window, record.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, record.skip_taskbar);
  gtk_window_set_accept_focus(window, record.focusable);
  gtk_window_set_focus_on_map(window, record.focus);
  if (record.visible_on_all_workspaces) gtk_window_stick(window);
  if (record.maximized) gtk_window_maximize(window);
  if (record.fullscreen) gtk_window_fullscreen(window);
}

WebKitSettings* web_view_settings(const WindowRecord& record) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, !record.javascript_disabled);
  webkit_settings_set_enable_developer_extras(settings, devtools_allowed(record));
  if (record.user_agent) webkit_settings_set_user_agent(settings, record.user_agent->c_str());
  return settings;
}

}  // namespace

Result<std::unique_ptr<WebViewWindow>> WebViewWindow::create(GtkPlatform& platform, ShellWindow& window,
                                                             const WindowSetup& setup, WebKitWebContext* web_context) {
  const WindowRecord& record = setup.record;
  std::unique_ptr<WebViewWindow> self(new WebViewWindow(platform, window));

  GObjectPtr<WebKitSettings> settings{web_view_settings(record)};
  const GObjectPtr<WebKitUserContentManager> content = platform.user_content();
  // A related view takes its opener's web context: it is given none of its own.
  WebKitWebView* opener = pending_opener();
  self->web_view_ = WEBKIT_WEB_VIEW(opener != nullptr
      ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings", settings.get(), "user-content-manager",
                     content.get(), nullptr)
      : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "settings", settings.get(),
                     "user-content-manager", content.get(), nullptr));
  platform.add_web_view(self->web_view_, window);
  report_frames(content.get(), platform, self->web_view_);
  if (record.background_color) {
    const Color& c = *record.background_color;
    const GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
    webkit_web_view_set_background_color(self->web_view_, &rgba);
  }

  self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  self->questions_.emplace(self->window_);
  gtk_window_set_title(self->window_, record.title.c_str());
  if (GdkPixbuf* icon = platform.default_icon()) gtk_window_set_icon(self->window_, icon);
  apply_window_settings(self->window_, record);
  // The web view's place for good, before the window is realized: above the download strip.
  self->strip_ = std::make_unique<DownloadStrip>(self->web_view_);
  gtk_container_add(GTK_CONTAINER(self->window_), self->strip_->page());
  connect_permissions(self->web_view_, platform);
  connect_new_windows(self->web_view_, platform);
  connect_downloads(self->web_view_, platform);
  connect_drops(self->web_view_, window);
  self->destroy_handler_ = g_signal_connect(self->window_, "destroy", G_CALLBACK(&WebViewWindow::on_destroy), self.get());
  g_signal_connect(self->web_view_, "load-changed", G_CALLBACK(&WebViewWindow::on_load_changed), self.get());
  connect_window_events(self->window_, window);

  connect_recovery(self->web_view_, platform);
  WindowKeys::attach(self->web_view_, record, platform);
  WindowClosing::attach(self->window_, self->web_view_, platform);
  if (opener == nullptr) webkit_web_view_load_uri(self->web_view_, setup.start_address.c_str());
  // Placed once the page is asked for: the engine starts its processes while the window manager
  // tells the frame it will put around the window, which the placement waits for.
  apply_geometry(self->window_, record);
  gtk_widget_show(GTK_WIDGET(self->web_view_));
  if (record.visible) gtk_widget_show(GTK_WIDGET(self->window_));
  return self;
}

WebViewWindow::~WebViewWindow() {
  // Reached after on_destroy (GTK destroyed the window) or when the shell ends with the window open.
  if (window_ != nullptr) {
    questions_->owner_gone();
    platform_.remove_web_view(web_view_);
    g_signal_handler_disconnect(window_, destroy_handler_);
    g_signal_handlers_disconnect_by_data(web_view_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void WebViewWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<WebViewWindow*>(self);
  window->questions_->owner_gone();
  window->platform_.remove_web_view(window->web_view_);
  g_signal_handlers_disconnect_by_data(window->web_view_, window);
  window->window_ = nullptr;
  window->web_view_ = nullptr;
  window->shell_window_.closed();  // deletes `window`
}

void WebViewWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new document replaces the page: what the old page registered with the host goes with it.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WebViewWindow*>(self)->shell_window_.page_gone();
}

std::string WebViewWindow::title() const {
  const char* title = window_ != nullptr ? gtk_window_get_title(window_) : nullptr;
  return title != nullptr ? title : "";
}

Result<void> WebViewWindow::set_title(std::string_view title) {
  if (window_ == nullptr) return Error{"the window is gone"};
  gtk_window_set_title(window_, std::string(title).c_str());
  return {};
}

void WebViewWindow::evaluate_script(const std::string& script) {
  if (web_view_ == nullptr) return;
  webkit_web_view_evaluate_javascript(web_view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void WebViewWindow::present(const std::string& startup_id) {
  if (window_ == nullptr) return;
  // The launch's id lets the window manager give the focus to a window that did not ask for it.
  if (!startup_id.empty()) gtk_window_set_startup_id(window_, startup_id.c_str());
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_deiconify(window_);
  gtk_window_present(window_);
}

QuestionId WebViewWindow::ask(const Question& question, QuestionAnswered answered) {
  return questions_->ask(question, std::move(answered));
}

void WebViewWindow::withdraw(QuestionId question) {
  questions_->withdraw(question);
}

void WebViewWindow::navigate(const std::string& address) {
  if (web_view_ != nullptr) webkit_web_view_load_uri(web_view_, address.c_str());
}

void WebViewWindow::reload(bool bypass_cache) {
  if (web_view_ == nullptr) return;
  bypass_cache ? webkit_web_view_reload_bypass_cache(web_view_) : webkit_web_view_reload(web_view_);
}

void WebViewWindow::go_back() {
  if (web_view_ != nullptr && webkit_web_view_can_go_back(web_view_)) webkit_web_view_go_back(web_view_);
}

void WebViewWindow::go_forward() {
  if (web_view_ != nullptr && webkit_web_view_can_go_forward(web_view_)) webkit_web_view_go_forward(web_view_);
}

void WebViewWindow::show_page(const std::string& html) {
  if (web_view_ != nullptr) show_our_page(web_view_, html);
}

void WebViewWindow::end_content_process() {
  if (web_view_ != nullptr) gtk::end_content_process(web_view_);
}

void WebViewWindow::show_at(const Rect& content) {
  if (window_ == nullptr) return;
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
  // An X11 window manager places the frame where the window asks: place the frame around `content`.
  const FrameInsets frame = frame_extents(window_);
  gtk_window_set_default_size(window_, static_cast<int>(content.width / scale), static_cast<int>(content.height / scale));
  gtk_window_resize(window_, static_cast<int>(content.width / scale), static_cast<int>(content.height / scale));
  gtk_window_move(window_, static_cast<int>((content.x - frame.left) / scale), static_cast<int>((content.y - frame.top) / scale));
  gtk_widget_show(GTK_WIDGET(window_));
}

void WebViewWindow::give_way() {
  if (window_ == nullptr) return;
  close_menus();
  WindowClosing::dismiss_page_dialog(web_view_);
  cancel_dialogs(web_view_);
  questions_->dismiss_all();
}

bool WebViewWindow::page_answers() const {
  return web_view_ != nullptr && webkit_web_view_get_is_web_process_responsive(web_view_);
}

void WebViewWindow::ask_page() {
  if (web_view_ != nullptr) webkit_web_view_try_close(web_view_);  // "close" follows if the page lets go
}

// From the loop's next turn: the call may come from inside a dialog's own loop, which ends first,
// or from a handler of the window's own signals.
void WebViewWindow::close_now() {
  if (window_ == nullptr) return;
  auto* weak = new GWeakRef;
  g_weak_ref_init(weak, window_);
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, +[](gpointer data) -> gboolean {
    auto* held = static_cast<GWeakRef*>(data);
    if (GObjectPtr<GObject> window{static_cast<GObject*>(g_weak_ref_get(held))}) gtk_widget_destroy(GTK_WIDGET(window.get()));
    return G_SOURCE_REMOVE;
  }, weak, +[](gpointer data) {
    auto* held = static_cast<GWeakRef*>(data);
    g_weak_ref_clear(held);
    delete held;
  });
}

void WebViewWindow::close() {
  if (window_ == nullptr) return;
  // GTK ignores the close of a window never shown (unrealized), which has no close button either.
  if (!gtk_widget_get_realized(GTK_WIDGET(window_))) return gtk_widget_destroy(GTK_WIDGET(window_));  // deletes `this`
  gtk_window_close(window_);
}

}  // namespace virel::gtk
