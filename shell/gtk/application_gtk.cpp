#include "gtk/application_gtk.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/data_folder.h"
#include "core/platform.h"
#include "gtk/window_gtk.h"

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

}  // namespace

Application::Application(Builder builder, ApplicationContext context)
    : builder_(std::move(builder)), context_(std::move(context)) {}

Application::~Application() {
  quitting_ = true;
  windows_.clear();
}

Result<void> Application::build() {
  if (!on_main_thread()) return Error{"the event loop must be created on the main thread"};
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return Error{display != nullptr && *display != '\0'
                     ? std::string("cannot open the display ") + display
                     : std::string("cannot open a display: DISPLAY is not set")};
  }
  return {};
}

Result<WebKitWebContext*> Application::web_context_for(const WindowRecord& record) {
  const std::optional<std::filesystem::path> user_folder =
      g_get_user_data_dir() != nullptr ? std::optional<std::filesystem::path>(g_get_user_data_dir()) : std::nullopt;
  const std::optional<std::filesystem::path> folder =
      web_engine_data_folder(record, user_folder, context_.config.identifier);
  const std::string key = folder ? folder->string() : std::string();
  if (auto found = web_contexts_.find(key); found != web_contexts_.end()) return found->second.get();

  GObjectPtr<WebKitWebsiteDataManager> data_manager;
  if (folder) {
    if (auto created = ensure_folder(*folder); !created) return created.error();
    const std::string cache = (*folder / "cache").string();
    data_manager.reset(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER,
                                                                "base-data-directory", key.c_str(),
                                                                "base-cache-directory", cache.c_str(), nullptr)));
  } else {
    data_manager.reset(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, nullptr)));
  }
  GObjectPtr<WebKitWebContext> web_context{webkit_web_context_new_with_website_data_manager(data_manager.get())};
  WebKitWebContext* raw = web_context.get();
  web_contexts_.emplace(key, std::move(web_context));
  return raw;
}

Result<void> Application::ready() {
  for (const WindowRecord& record : context_.config.app.windows) {
    if (!record.create) continue;
    auto web_context = web_context_for(record);
    if (!web_context) return web_context.error();
    auto window = ShellWindow::create(*this, record, *web_context);
    if (!window) return window.error();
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

Window* Application::find_window(std::string_view label) {
  for (const auto& window : windows_) {
    if (window->label() == label) return window.get();
  }
  return nullptr;
}

void Application::window_destroyed(ShellWindow* window) {
  if (quitting_) return;  // the destructor is dropping every window
  auto found = std::find_if(windows_.begin(), windows_.end(), [window](const auto& w) { return w.get() == window; });
  if (found != windows_.end()) windows_.erase(found);
  if (windows_.empty()) gtk_main_quit();
}

}  // namespace virel::gtk

namespace virel::platform {

RunOutcome build_and_run(Builder builder, ApplicationContext context) {
  gtk::Application app(std::move(builder), std::move(context));
  if (auto built = app.build(); !built) return BuildFailure{built.error().message};
  if (auto ready = app.ready(); !ready) return SetupFailure{ready.error().message};
  return app.run();
}

}  // namespace virel::platform
