#include "core/window/shell.h"

#include <algorithm>

#include "core/base/text.h"
#include "core/bridge/bridge_script.h"

namespace virel {

ShellWindow::ShellWindow(Shell& shell, WindowRecord record, std::string origin)
    : shell_(shell), record_(std::move(record)), origin_(std::move(origin)) {}

std::string ShellWindow::title() const { return native_ ? native_->title() : std::string(); }

Result<void> ShellWindow::set_title(std::string_view title) {
  if (!native_) return Error{"window " + record_.label + " is gone"};
  if (!is_utf8(title)) return Error{"window title is not valid UTF-8"};
  return native_->set_title(title);
}

HttpResponse ShellWindow::answer_asset(std::string_view url) const { return shell_.assets_.respond(url, origin_); }

CommandHeadOutcome ShellWindow::admit_command(const CommandRequestHead& head) const {
  return shell_.commands().admit(head, record_.label, record_.label);
}

void ShellWindow::run_command(CommandAdmission admission, std::vector<std::uint8_t> body, ResponseReply reply) {
  const CallSite site{shell_, *this, record_.label};
  shell_.commands().run(std::move(admission), std::move(body), site, shell_.plugins(), std::move(reply));
}

void ShellWindow::event(const WindowEvent& event) {
  for (Plugin* plugin : shell_.plugins()) plugin->window_event(*this, event);
}

void ShellWindow::page_gone() {
  for (Plugin* plugin : shell_.plugins()) plugin->page_gone(record_.label);
}

void ShellWindow::closed() {
  if (navigation_) navigation_->closed();
  event({WindowEvent::Kind::closed, Json::Object{{"label", Json(record_.label)}}});
  page_gone();
  shell_.window_closed(this);
}

void ShellWindow::deliver(std::uint64_t handler, const Json& payload) {
  if (native_) native_->evaluate_script(event_delivery_script(handler, payload));
}

Shell::Shell(Builder builder, ApplicationContext context, ShellPlatform& platform, PluginFactory plugins)
    : builder_(std::move(builder)),
      context_(std::move(context)),
      platform_(platform),
      plugin_factory_(plugins),
      addresses_(context_.config, platform.asset_origin_form()),
      assets_(context_.assets, context_.config.app.security) {}

Shell::~Shell() {
  ending_ = true;
  windows_.clear();
}

Result<void> Shell::build() {
  auto key = platform_.random_key();
  if (!key) return key.error();
  key_.emplace(*key);
  commands_.emplace(addresses_, context_.access, *key_);
  EngineSetup setup{addresses_.asset_origin(), addresses_.command_origin(),
                    bridge_script(addresses_.command_endpoint(), key_->hex()), context_.config.identifier,
                    &context_.default_icon, context_.config.bundle.web_engine_install_mode,
                    [this] { close_all_windows(); }, builder_.launch_options().forget_permissions};
  if (auto created = platform_.create_event_loop(setup); !created) return created;
  const std::vector<std::string> languages = platform_.preferred_languages();
  language_ = page_language(languages);
  if (plugin_factory_ != nullptr) plugins_ = plugin_factory_(context_.access.rules());
  for (const auto& plugin : plugins_) plugin_pointers_.push_back(plugin.get());
  return {};
}

Result<void> Shell::ready() {
  for (const WindowRecord& record : context_.config.app.windows) {
    if (!record.create) continue;
    if (auto window = open_window(record); !window) return window.error();
  }
  if (const SetupHook& hook = builder_.setup_hook()) return hook(*this);
  return {};
}

int Shell::run() {
  // With no window left there is nothing to wait for: the exit rule applies at once.
  if (windows_.empty()) return 0;
  return platform_.run_event_loop();
}

Result<ShellWindow*> Shell::open_window(WindowRecord record) {
  if (!is_utf8(record.title)) return Error{"the title of window " + record.label + " is not valid UTF-8"};
  std::string origin = addresses_.window_origin(record);
  auto window = std::make_unique<ShellWindow>(*this, std::move(record), std::move(origin));
  // Before the native window, whose engine may ask it while it is made.
  window->navigation_ = std::make_unique<WindowNavigation>(*window);
  const WindowSetup setup{window->record(), addresses_.start_address(window->record())};
  auto native = platform_.create_window(*window, setup);
  if (!native) return native.error();
  window->native_ = std::move(native).value();
  windows_.push_back(std::move(window));
  ShellWindow* opened = windows_.back().get();
  opened->event({WindowEvent::Kind::opened, Json::Object{{"label", Json(opened->label())}}});
  return opened;
}

Window* Shell::find_window(std::string_view label) { return find_shell_window(label); }

ShellWindow* Shell::find_shell_window(std::string_view label) const {
  for (const auto& window : windows_) {
    if (window->label() == label) return window.get();
  }
  return nullptr;
}

void Shell::close_all_windows() {
  // A close may report closed() at once and so change the list: close from a copy.
  for (ShellWindow* window : shell_windows()) {
    if (window->native_) window->native_->close();
  }
}

std::vector<Window*> Shell::windows() {
  std::vector<Window*> all;
  for (const auto& window : windows_) all.push_back(window.get());
  return all;
}

std::vector<ShellWindow*> Shell::shell_windows() const {
  std::vector<ShellWindow*> all;
  for (const auto& window : windows_) all.push_back(window.get());
  return all;
}

void Shell::window_closed(ShellWindow* window) {
  if (ending_) return;  // the destructor is dropping every window
  auto found = std::find_if(windows_.begin(), windows_.end(), [window](const auto& w) { return w.get() == window; });
  if (found == windows_.end()) return;
  // The native side is gone already; the object goes once nothing of this call uses it.
  std::unique_ptr<ShellWindow> gone = std::move(*found);
  windows_.erase(found);
  if (windows_.empty()) platform_.quit_event_loop(0);
}

RunOutcome run_shell(Builder builder, ApplicationContext context, ShellPlatform& platform, PluginFactory plugins) {
  Shell shell(std::move(builder), std::move(context), platform, plugins);
  if (auto built = shell.build(); !built) return BuildFailure{built.error().message};
  if (auto ready = shell.ready(); !ready) return SetupFailure{ready.error().message};
  return shell.run();
}

}  // namespace virel
