#include "gtk/platform_gtk.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/icon/icon.h"
#include "core/startup/data_folder.h"
#include "gtk/closing_gtk.h"
#include "gtk/desktop_identity_gtk.h"
#include "gtk/new_windows_gtk.h"
#include "gtk/png_decoder_gtk.h"
#include "gtk/signals_linux.h"
#include "gtk/system_linux.h"
#include "gtk/web_sandbox_gtk.h"
#include "gtk/window_gtk.h"

namespace virel {

ShellPlatform& native_platform() {
  static gtk::GtkPlatform platform;
  return platform;
}

}  // namespace virel

namespace virel::gtk {
namespace {

bool on_main_thread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

// Creates the folder and its missing parents, readable by the user alone.
Result<void> ensure_folder(const std::filesystem::path& folder) {
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    const int error = errno;
    return Error{"cannot create the web engine's data folder " + folder.string() + ": " + std::strerror(error)};
  }
  return {};
}

void register_schemes(WebKitWebContext* web_context, const EngineSetup& setup, GtkPlatform* platform) {
  const std::string assets = setup.assets.scheme();
  const std::string commands = setup.commands.scheme();
  webkit_web_context_register_uri_scheme(web_context, assets.c_str(), &handle_scheme_request, platform, nullptr);
  webkit_web_context_register_uri_scheme(web_context, commands.c_str(), &handle_scheme_request, platform, nullptr);
  // Secure, so that https pages may reach them; CORS-enabled, so that pages of other origins may
  // read the answers that the response headers allow them to.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  for (const std::string& scheme : {assets, commands}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
}

GdkPixbuf* pixbuf_of(const Image& image) {
  GBytes* pixels = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                static_cast<int>(image.height), static_cast<int>(image.width) * 4);
  g_bytes_unref(pixels);
  return pixbuf;
}

}  // namespace

Result<void> GtkPlatform::run_on_thread_and_join(const char* name, std::size_t stack_size, void (*body)(void*),
                                                 void* argument) {
  return gtk::run_on_thread_and_join(name, stack_size, body, argument);
}

// Linux has no system-wide standard icon size that can be read before the toolkit starts (GTK's
// icon sizes need an initialised GTK, and the icon is made on the context-builder thread before
// that). 32 x 32 is GTK's drag-and-drop icon size and the classic window icon size.
std::optional<Image> GtkPlatform::default_window_icon(std::span<const std::uint8_t> icon_group) {
  return load_default_window_icon(icon_group, IconSize{32, 32}, &decode_png);
}

// WebKitGTK does not let an application answer http requests, so the asset protocol is a URI
// scheme of its own: virel://localhost.
AssetOriginForm GtkPlatform::asset_origin_form() const { return AssetOriginForm::custom_scheme; }

Result<std::array<std::uint8_t, 16>> GtkPlatform::random_key() { return gtk::random_key(); }

Result<void> GtkPlatform::create_event_loop(const EngineSetup& setup) {
  if (!on_main_thread()) return Error{"the event loop must be created on the main thread"};
  start_sandbox_check();
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return Error{display != nullptr && *display != '\0' ? std::string("cannot open the display ") + display
                                                        : std::string("cannot open a display: DISPLAY is not set")};
  }
  // After GTK's own start-up, which sets a window class of its own.
  set_desktop_identity(setup.identifier);
  setup_.emplace(setup);
  end_on_signals(setup.close_all_windows);
  watch_close_buttons(*this);
  if (setup.default_icon != nullptr && *setup.default_icon) default_icon_.reset(pixbuf_of(**setup.default_icon));
  return {};
}

GObjectPtr<WebKitUserContentManager> GtkPlatform::user_content() const {
  GObjectPtr<WebKitUserContentManager> content{webkit_user_content_manager_new()};
  WebKitUserScript* bridge =
      webkit_user_script_new(setup_->bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), bridge);
  webkit_user_script_unref(bridge);
  return content;
}

Result<WebKitWebContext*> GtkPlatform::web_context_for(const WindowRecord& record) {
  const std::optional<std::filesystem::path> user_folder =
      g_get_user_data_dir() != nullptr ? std::optional<std::filesystem::path>(g_get_user_data_dir()) : std::nullopt;
  // A private window keeps nothing: its profile lives in memory and goes with the process.
  const std::optional<std::filesystem::path> folder =
      record.incognito ? std::nullopt : web_engine_data_folder(record, user_folder, setup_->identifier);
  // Web views share a context when they share the profile and the proxy.
  const std::string key = (record.incognito ? "private:" + record.label : "folder:" + (folder ? folder->string() : "")) +
                          "\n" + record.proxy_url.value_or("");
  if (auto found = web_contexts_.find(key); found != web_contexts_.end()) return found->second.get();

  GObjectPtr<WebKitWebsiteDataManager> data_manager;
  if (record.incognito) {
    data_manager.reset(webkit_website_data_manager_new_ephemeral());
  } else if (folder) {
    if (auto created = ensure_folder(*folder); !created) return created.error();
    const std::string data = folder->string();
    const std::string cache = (*folder / "cache").string();
    data_manager.reset(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                                data.c_str(), "base-cache-directory", cache.c_str(),
                                                                nullptr)));
  } else {
    data_manager.reset(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, nullptr)));
  }
  if (record.proxy_url) {
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(record.proxy_url->c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(data_manager.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  GObjectPtr<WebKitWebContext> web_context{webkit_web_context_new_with_website_data_manager(data_manager.get())};
  if (auto confined = confine_web_content(web_context.get(), record.title); !confined) return confined.error();
  register_schemes(web_context.get(), *setup_, this);
  WebKitWebContext* raw = web_context.get();
  web_contexts_.emplace(key, std::move(web_context));
  return raw;
}

// A profile whose folder cannot be made is nobody's: the window that needs it fails on it next, with
// the reason, and nothing is left behind.
Result<std::optional<InstanceReply>> GtkPlatform::claim_instance(const std::string& name, const std::string& profile,
                                                                 InstanceRequest request, InstanceRequested requested) {
  if (!profile.empty() && !ensure_folder(profile)) return std::optional<InstanceReply>();
  return instance_.claim(name, std::move(request), std::move(requested));
}

Result<std::unique_ptr<NativeWindow>> GtkPlatform::create_window(ShellWindow& window, const WindowSetup& setup) {
  // A popup's web view is related to its opener's and takes its web context from it.
  WebKitWebContext* web_context = nullptr;
  if (pending_opener() == nullptr) {
    auto found = web_context_for(setup.record);
    if (!found) return found.error();
    web_context = *found;
  }
  auto created = WebViewWindow::create(*this, window, setup, web_context);
  if (!created) return created.error();
  return std::unique_ptr<NativeWindow>(std::move(created).value());
}

int GtkPlatform::run_event_loop() {
  if (!quit_requested_) {
    loop_running_ = true;
    gtk_main();
    loop_running_ = false;
  }
  return exit_code_;
}

void GtkPlatform::quit_event_loop(int code) {
  exit_code_ = code;
  if (loop_running_) {
    gtk_main_quit();
  } else {
    quit_requested_ = true;
  }
}

// The desktop's handler: the default browser for http and https, the scheme's application else.
void GtkPlatform::open_outside(const std::string& address) {
  GErrorPtr error;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, error.out())) {
    std::fprintf(stderr, "virel: cannot open %s: %s\n", address.c_str(), error.message());
  }
}

std::vector<std::string> GtkPlatform::preferred_languages() const {
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
  return names;
}

Language desktop_language() {
  const std::vector<std::string> names = native_platform().preferred_languages();
  return page_language(names);
}

ShellWindow* GtkPlatform::window_for(WebKitWebView* web_view) const {
  const auto found = web_views_.find(web_view);
  return found == web_views_.end() ? nullptr : found->second;
}

WebViewWindow* GtkPlatform::native_window_of(GtkWindow* window) const {
  for (const auto& [web_view, shell_window] : web_views_) {
    auto* native = static_cast<WebViewWindow*>(shell_window->native());
    if (native != nullptr && native->native() == window) return native;
  }
  return nullptr;
}

}  // namespace virel::gtk
