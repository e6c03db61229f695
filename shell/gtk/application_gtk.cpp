/*
 * Carries the GTK shell from start to exit. build() prepares what the windows share, ready() opens
 * the configured windows and then calls the setup hook, and run() stays in the GTK main loop until
 * window_destroyed() has seen the last window go. Web contexts are made on demand, one for each
 * data folder, and pass the Application to the scheme handlers, which find the calling window
 * through window_for(). build() has to succeed before the rest, because the handlers read the
 * invoke key it makes.
 */
#include "gtk/application_gtk.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/bridge/bridge_script.h"
#include "core/startup/data_folder.h"
#include "core/startup/platform.h"
#include "gtk/schemes_gtk.h"
#include "gtk/window_gtk.h"

namespace virel::gtk {
namespace {

// On Linux the first thread's id equals the process id, so no record of the starting thread is
// needed.
bool on_main_thread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

// Creates the folder and its missing parents, readable by the user alone.
Result<void> ensure_folder(const std::filesystem::path& folder) {
  // A folder that already exists counts as success and keeps its mode; 0700 applies only to
  // folders created here.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    // Copied at once, since building the message below may overwrite errno.
    const int error = errno;
    return Error{"cannot create the web engine's data folder " + folder.string() + ": " + std::strerror(error)};
  }
  return {};
}

// The application's base address: the asset setting when it is an address (a development server),
// and otherwise none, which makes the asset origin the base address.
std::optional<Url> base_address(const BuildSettings& build) {
  if (!build.asset_directory) return std::nullopt;
  Result<Url> url = Url::parse(*build.asset_directory);
  // A setting that does not parse, or whose scheme is not a special one, yields no address rather
  // than an error.
  if (!url || !url->is_special()) return std::nullopt;
  return std::move(url).value();
}

// Schemes belong to one web context, so each new context needs this call before its pages load.
// The handlers keep `app` as a bare pointer, so it must outlive their requests.
void register_schemes(WebKitWebContext* web_context, Application* app) {
  const std::string assets(kAssetProtocol);
  const std::string commands(kCommandProtocol);
  webkit_web_context_register_uri_scheme(web_context, assets.c_str(), &handle_asset_request, app, nullptr);
  webkit_web_context_register_uri_scheme(web_context, commands.c_str(), &handle_command_request, app, nullptr);
  // Secure, so that https pages may reach them; CORS-enabled, so that pages of other origins may
  // read the answers that the response headers allow them to.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  for (const std::string& scheme : {assets, commands}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
}

GdkPixbuf* pixbuf_of(const Image& image) {
  // g_bytes_new copies the pixels and the pixbuf keeps its own reference to the copy, so the
  // result does not depend on `image`. Rows are packed at four bytes a pixel: a width of 32 gives
  // a stride of 128. The caller owns the pixbuf.
  GBytes* pixels = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                static_cast<int>(image.height), static_cast<int>(image.width) * 4);
  g_bytes_unref(pixels);
  return pixbuf;
}

}  // namespace

// Members are initialised in the order the class declares them, so context_ must stay declared
// before asset_protocol_, local_origins_ and plugins_, which read it after the parameter has been
// moved from.
Application::Application(Builder builder, ApplicationContext context)
    : builder_(std::move(builder)),
      context_(std::move(context)),
      asset_origin_{platform::asset_origin_form(), std::string(kAssetProtocol)},
      asset_protocol_(context_.assets, context_.config.app.security),
      local_origins_{asset_origin_, base_address(context_.config.build), {std::string(kAssetProtocol)}},
      plugins_(context_.access.rules()) {}

Application::~Application() {
  // Set before the windows go, so that a window_destroyed() call during clear() does not erase
  // from the vector being cleared.
  quitting_ = true;
  windows_.clear();
}

Result<void> Application::build() {
  if (!on_main_thread()) return Error{"the event loop must be created on the main thread"};
  // Unlike gtk_init, this returns on failure instead of ending the process, so the caller gets an
  // error to report.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return Error{display != nullptr && *display != '\0'
                     ? std::string("cannot open the display ") + display
                     : std::string("cannot open a display: DISPLAY is not set")};
  }
  // Made before the bridge script, which carries the key's hex form; invoke_key() dereferences
  // this optional without a check.
  auto key = platform::random_key();
  if (!key) return key.error();
  invoke_key_.emplace(*key);

  user_content_.reset(webkit_user_content_manager_new());
  // The command handler answers only for the host localhost, so the endpoint has to keep that
  // host.
  const std::string endpoint = asset_origin_.for_protocol(kCommandProtocol).serialize() + "/";
  // Injection at document start puts the bridge in place before the page's own scripts run, in
  // subframes too.
  WebKitUserScript* bridge =
      webkit_user_script_new(bridge_script(endpoint, invoke_key_->hex()).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(user_content_.get(), bridge);
  webkit_user_script_unref(bridge);

  if (context_.default_icon) default_icon_.reset(pixbuf_of(*context_.default_icon));
  return {};
}

// Windows with the same data folder share one context and with it their cookies and storage. The
// returned pointer is borrowed from web_contexts_.
Result<WebKitWebContext*> Application::web_context_for(const WindowRecord& record) {
  const std::optional<std::filesystem::path> user_folder =
      g_get_user_data_dir() != nullptr ? std::optional<std::filesystem::path>(g_get_user_data_dir()) : std::nullopt;
  const std::optional<std::filesystem::path> folder =
      web_engine_data_folder(record, user_folder, context_.config.identifier);
  // Records without a folder share a single key, and so a single context, as well.
  const std::string key = folder ? folder->string() : std::string();
  if (auto found = web_contexts_.find(key); found != web_contexts_.end()) return found->second.get();

  GObjectPtr<WebKitWebsiteDataManager> data_manager;
  if (folder) {
    // A failure leaves no entry in the map, so a later call for the same folder tries again.
    if (auto created = ensure_folder(*folder); !created) return created.error();
    // For the folder /data/w, the engine keeps its data in /data/w and its cache in /data/w/cache.
    const std::string cache = (*folder / "cache").string();
    data_manager.reset(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER,
                                                                "base-data-directory", key.c_str(),
                                                                "base-cache-directory", cache.c_str(), nullptr)));
  } else {
    data_manager.reset(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, nullptr)));
  }
  GObjectPtr<WebKitWebContext> web_context{webkit_web_context_new_with_website_data_manager(data_manager.get())};
  register_schemes(web_context.get(), this);
  // Taken before the move below empties `web_context`.
  WebKitWebContext* raw = web_context.get();
  web_contexts_.emplace(key, std::move(web_context));
  return raw;
}

// Windows come before the hook so that the hook can look them up. The first error stops the loop;
// windows opened until then stay in windows_ until the destructor drops them.
Result<void> Application::ready() {
  for (const WindowRecord& record : context_.config.app.windows) {
    if (!record.create) continue;
    auto web_context = web_context_for(record);
    if (!web_context) return web_context.error();
    auto window = ShellWindow::create(*this, record, *web_context);
    if (!window) return window.error();
    // Only from here on do find_window() and window_for() see the new window.
    windows_.push_back(std::move(window).value());
  }
  if (const SetupHook& hook = builder_.setup_hook()) return hook(*this);
  return {};
}

int Application::run() {
  // With no window left there is nothing to wait for: the exit rule applies at once.
  if (!windows_.empty()) gtk_main();
  return 0;
}

// Gives null when no open window has the label.
Window* Application::find_window(std::string_view label) {
  for (const auto& window : windows_) {
    if (window->label() == label) return window.get();
  }
  return nullptr;
}

// The pointers are borrowed: each one dangles once its window is destroyed.
std::vector<Window*> Application::windows() {
  std::vector<Window*> all;
  for (const auto& window : windows_) all.push_back(window.get());
  return all;
}

ShellWindow* Application::window_for(WebKitWebView* web_view) const {
  for (const auto& window : windows_) {
    if (window->web_view() == web_view) return window.get();
  }
  return nullptr;
}

// Erasing the entry deletes the ShellWindow, so the caller must not touch the window after this
// returns.
void Application::window_destroyed(ShellWindow* window) {
  if (quitting_) return;  // the destructor is dropping every window
  auto found = std::find_if(windows_.begin(), windows_.end(), [window](const auto& w) { return w.get() == window; });
  if (found != windows_.end()) windows_.erase(found);
  if (windows_.empty()) gtk_main_quit();
}

}  // namespace virel::gtk

namespace virel::platform {

RunOutcome build_and_run(Builder builder, ApplicationContext context) {
  // A local, so windows and web contexts are gone by the time any of the three outcomes reaches
  // the caller.
  gtk::Application app(std::move(builder), std::move(context));
  if (auto built = app.build(); !built) return BuildFailure{built.error().message};
  if (auto ready = app.ready(); !ready) return SetupFailure{ready.error().message};
  return app.run();
}

}  // namespace virel::platform
