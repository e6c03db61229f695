/*
 * Ties the windows, the plugins and the platform together for one launch. run_shell takes a Shell
 * through build, ready and run in that order: build prepares request handling, the event loop and
 * the claim on the profile, ready opens the windows and calls the setup hook, and run waits in the
 * loop. Each ShellWindow passes its page's requests to the shared handler and its events to the
 * plugins, and forwards navigation, questions and strips to the native window. A window that
 * reports itself closed is dropped by the Shell, and dropping the last one ends the loop.
 */
#include "core/window/shell.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/base/text.h"
#include "core/bridge/bridge_script.h"
#include "core/policy/permission_requests.h"
#include "core/policy/permission_store.h"
#include "core/startup/data_folder.h"
#include "core/bridge/command_message.h"
#include "core/startup/fatal.h"

namespace virel {
namespace {

// Flushes after each line, so that a line shows up at once even where the stream is buffered, as
// into a pipe.
SayLine say_on(std::FILE* stream) {
  return [stream](const std::string& line) {
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
  };
}

// What plugins reach of the platform: these queries of it, and its files read strictly.
class PlatformForPlugins final : public PluginPlatform {
 public:
  explicit PlatformForPlugins(ShellPlatform& platform) : platform_(platform) {}
  std::vector<MonitorState> monitors() const override { return platform_.monitors(); }
  std::optional<std::array<std::int64_t, 2>> cursor_position() const override { return platform_.cursor_position(); }
  Theme theme() const override { return platform_.theme(); }
  Result<Image> decode_image(std::span<const std::uint8_t> bytes, const ImageSizeCheck& admit) const override {
    return platform_.decode_image(bytes, admit);
  }
  Result<std::optional<std::string>> read_file(const std::string& path, std::size_t limit) const override {
    return platform_.files().read_strict(path, limit);
  }
  std::optional<std::string> user_folder(UserFolder folder) const override { return platform_.user_folder(folder); }
  std::string working_directory() const override { return platform_.working_directory(); }
  const PathRules& path_rules() const override { return platform_.path_rules(); }
  std::optional<std::string> installed_by(std::string_view package_name) const override {
    return platform_.installed_by(package_name);
  }

 private:
  // Borrowed, not owned: the platform has to outlive this object.
  ShellPlatform& platform_;
};

}  // namespace

ShellWindow::ShellWindow(Shell& shell, WindowRecord record, std::string origin)
    : shell_(shell), record_(std::move(record)), origin_(std::move(origin)) {}

ShellWindow::~ShellWindow() = default;

// native_ is empty until create_window has returned, and the engine may call into this object
// before that, so the methods here test it first.
std::string ShellWindow::title() const { return native_ ? native_->title() : std::string(); }

Result<void> ShellWindow::set_title(std::string_view title) {
  if (!native_) return Error{"window " + record_.label + " is gone"};
  if (!is_utf8(title)) return Error{"window title is not valid UTF-8"};
  return native_->set_title(title);
}

// The outcome may hold the response itself; otherwise the answer arrives through later. The runner
// is called for an admitted command and gives the plugins a call site that names this window.
RequestOutcome ShellWindow::serve_request(const EngineRequest& request, ResponseReply later) {
  const RequestSite site{record_.label, record_.label, origin_};
  const CommandRunner run = [this](const CommandAdmission& admission, CommandBody body, CommandAnswer answer) {
    const CallSite call_site{shell_, *this, record_.label, shell_.plugin_platform()};
    run_command(admission.call, body.args, body.bytes, shell_.plugins(), call_site, std::move(answer));
  };
  return shell_.requests_->serve(request, site, run, std::move(later));
}

// Carries a command that came as a script message over the same path as an HTTP request: it
// dresses the message up as a POST to the command endpoint and hands it to serve_request, so both
// ways meet the same checks.
void ShellWindow::serve_message(std::string_view source, std::string_view text, std::function<void(std::string)> reply) {
  Result<CommandMessage> message = read_command_message(text);
  if (!message) return;  // another script's message
  const std::string url = shell_.addresses().command_endpoint() + message->path;
  // Taken from the source the caller names, not from the message text, so the page's script cannot
  // state its own origin in the message.
  const std::string origin = origin_of_document(source);
  const std::vector<std::uint8_t> body(message->body.begin(), message->body.end());
  // The two readers refer to locals of this call, so the request must not be kept after
  // serve_request returns. The late reply, by contrast, captures its callback and id by value.
  const EngineRequest request{
      url, "POST",
      [&](std::string_view name) -> std::optional<std::string> {
        if (equals_ascii_case_insensitive(name, "Origin")) return origin;
        if (equals_ascii_case_insensitive(name, kInvokeKeyHeader)) return message->key;
        return std::nullopt;
      },
      [&](std::size_t limit) -> Result<std::optional<std::vector<std::uint8_t>>> {
        // Hands out at most one byte more than the limit: for a limit of 10 and a body of 50
        // bytes, 11 come back, which shows that the body is too long without copying all of it.
        return std::optional(std::vector<std::uint8_t>(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(
                                                                                       std::min(body.size(), limit + 1))));
      }};
  const double id = message->id;
  RequestOutcome outcome =
      serve_request(request, [reply, id](HttpResponse response) { reply(command_answer_message(id, response)); });
  // An immediate response goes out here, and a later one through the callback above; both carry
  // the message's id, by which the answer can be matched to its call.
  if (auto* now = std::get_if<HttpResponse>(&outcome)) reply(command_answer_message(id, *now));
}

void ShellWindow::event(const WindowEvent& event) {
  for (Plugin* plugin : shell_.plugins()) plugin->window_event(*this, event);
}

void ShellWindow::page_gone() {
  for (Plugin* plugin : shell_.plugins()) plugin->page_gone(record_.label);
}

// The helpers are told first, then the plugins get the closed event and the loss of the page while
// the window is still in the shell's list. The tests are needed because a window may close before
// open_window has made every helper.
void ShellWindow::closed() {
  if (closing_) closing_->closed();
  if (permissions_) permissions_->closed();
  if (downloads_) downloads_->window_closed();
  if (recovery_) recovery_->closed();
  if (navigation_) navigation_->closed();
  event({WindowEvent::Kind::closed, Json::Object{{"label", Json(record_.label)}}});
  page_gone();
  // Must stay last: it destroys this object when the window is in the shell's list, so no member
  // may be touched afterwards.
  shell_.window_closed(this);
}

void ShellWindow::person_input() {
  if (downloads_) downloads_->person_input();
  print_.person_input();
}

void ShellWindow::deliver(std::uint64_t handler, const Json& payload) {
  if (native_) native_->evaluate_script(event_delivery_script(handler, payload));
}

QuestionId ShellWindow::ask(const Question& question, QuestionAnswered answered) {
  // The id is known only once the native call returns, but the callback needs it, so both share
  // this holder.
  auto id = std::make_shared<QuestionId>(0);
  *id = native_->ask(question, [this, id, answered = std::move(answered)](std::optional<std::size_t> answer) {
    // Recovery hears of the closing only if the id was still listed, so a question that is
    // withdrawn and then answered is not counted as closed twice.
    if (asked_.erase(*id) > 0 && recovery_) recovery_->modal_closed();
    answered(answer);
  });
  asked_.insert(*id);
  if (recovery_) recovery_->modal_opened();
  return *id;
}

void ShellWindow::withdraw(QuestionId question) {
  // Taken off the list before the native call, so that an answer arriving during the withdrawal
  // finds nothing left to close.
  if (asked_.erase(question) > 0 && recovery_) recovery_->modal_closed();
  if (native_) native_->withdraw(question);
}

void ShellWindow::navigate(const std::string& address) {
  if (native_) native_->navigate(address);
}

void ShellWindow::reload(bool bypass_cache) {
  if (native_) native_->reload(bypass_cache);
}

void ShellWindow::go_back() {
  if (native_) native_->go_back();
}

void ShellWindow::go_forward() {
  if (native_) native_->go_forward();
}

void ShellWindow::show_page(const std::string& html) {
  if (native_) native_->show_page(html);
}

void ShellWindow::end_content_process() {
  if (native_) native_->end_content_process();
}

void ShellWindow::show_strip(const Strip& strip, StripAnswered answered) {
  if (native_) native_->show_strip(strip, std::move(answered));
}

void ShellWindow::hide_strip() {
  if (native_) native_->hide_strip();
}

void ShellWindow::show_at(const Rect& content) {
  if (native_) native_->show_at(content);
}

// The parameters are moved from, so later initialisers read context_ and builder_ instead. Members
// are initialised in the order of their declaration, which means these two must stay declared
// ahead of those that read them.
Shell::Shell(Builder builder, ApplicationContext context, ShellPlatform& platform, PluginFactory plugins)
    : builder_(std::move(builder)),
      context_(std::move(context)),
      platform_(platform),
      plugin_platform_(std::make_unique<PlatformForPlugins>(platform)),
      plugin_factory_(plugins),
      addresses_(context_.config, platform.asset_origin_form()),
      assets_(context_.assets, context_.config.app.security),
      permission_stores_(std::make_unique<PermissionStores>(
          platform.files(),
          PermissionStores::Options{builder_.launch_options().forget_permissions, say_on(stderr), say_on(stdout)})) {}

Shell::~Shell() {
  // Set before the list is cleared: a window that reports closed() while it is being destroyed
  // would otherwise make window_closed change the list in the middle of the clearing.
  ending_ = true;
  windows_.clear();
}

// Prepares all that must exist before a window can open. The order matters: the key goes into both
// the command check and the bridge script, which have to agree, and the request handler refers to
// the command check.
Result<void> Shell::build() {
  auto key = platform_.random_key();
  if (!key) return key.error();
  key_.emplace(*key);
  commands_.emplace(addresses_, context_.access, *key_);
  requests_.emplace(addresses_, assets_, *commands_);
  // The callback captures this and the icon is passed by address, so the Shell must stay in place
  // for as long as the platform uses the setup.
  EngineSetup setup{addresses_.asset_origin(), addresses_.command_origin(),
                    bridge_script(addresses_.command_endpoint(), key_->hex()), context_.config.identifier,
                    &context_.default_icon, context_.config.bundle.web_engine_install_mode,
                    [this] { close_all_windows(); }};
  if (auto created = platform_.create_event_loop(setup); !created) return created;
  const std::vector<std::string> languages = platform_.preferred_languages();
  language_ = page_language(languages);
  if (auto claimed = claim_profile(); !claimed) return claimed;
  // Returns before the plugins are made, so a launch that was handed over starts none of them.
  if (handed_over_) return {};
  if (plugin_factory_ != nullptr) plugins_ = plugin_factory_(context_.access.rules());
  for (const auto& plugin : plugins_) plugin_pointers_.push_back(plugin.get());
  return {};
}

Result<void> Shell::ready() {
  if (handed_over_) return {};
  for (const WindowRecord& record : context_.config.app.windows) {
    if (!record.create) continue;
    // The first window that fails ends the sequence: later windows are not tried and the setup
    // hook does not run. Windows already open go with the Shell.
    if (auto window = open_window(record); !window) return window.error();
  }
  if (const SetupHook& hook = builder_.setup_hook()) return hook(*this);
  return {};
}

// A launch that was handed over also ends here with 0, because ready opened no window for it.
int Shell::run() {
  // With no window left there is nothing to wait for: the exit rule applies at once.
  if (windows_.empty()) return 0;
  return platform_.run_event_loop();
}

// Makes the window in stages: the shell's object, its navigation helper, the native window, then
// the helpers that need the native one. A failure on the way destroys the unfinished object, which
// was never listed and sent no opened event.
Result<ShellWindow*> Shell::open_window(WindowRecord record) {
  if (!is_utf8(record.title)) return Error{"the title of window " + record.label + " is not valid UTF-8"};
  // Worked out before the record is moved into the window, since the order in which arguments are
  // evaluated is not fixed.
  std::string origin = addresses_.window_origin(record);
  auto window = std::make_unique<ShellWindow>(*this, std::move(record), std::move(origin));
  // Before the native window, whose engine may ask it while it is made.
  window->navigation_ = std::make_unique<WindowNavigation>(*window);
  const WindowSetup setup{window->record(), addresses_.start_address(window->record())};
  auto native = platform_.create_window(*window, setup);
  if (!native) return native.error();
  window->native_ = std::move(native).value();
  // The machines act through the shell's window, which sees the questions they ask.
  window->recovery_ = std::make_unique<PageRecovery>(*window, platform_.clock(), language_, setup.start_address,
                                                     window->record().zoom_hotkeys_enabled);
  window->permissions_ = std::make_unique<PermissionRequests>(
      *window, permission_store(window->record()), addresses_.asset_origin_for(window->record()), language_);
  window->downloads_ = std::make_unique<WindowDownloads>(*window, platform_, language_);
  // Takes the native window by reference, so it can only be made after native_ is set.
  window->closing_ = std::make_unique<WindowClosing>(*window, *window->native_, platform_.clock(), language_);
  windows_.push_back(std::move(window));
  ShellWindow* opened = windows_.back().get();
  // Sent once the window is in the list, so a plugin that looks it up by label on this event finds
  // it.
  opened->event({WindowEvent::Kind::opened, Json::Object{{"label", Json(opened->label())}}});
  return opened;
}

// The first window to be created decides the folder for the whole launch. The result is empty when
// no window is created at start or when that window has no data folder.
std::string Shell::profile_folder() const {
  for (const WindowRecord& record : context_.config.app.windows) {
    if (!record.create) continue;
    const std::optional<std::string> user = platform_.user_folder(UserFolder::local_data);
    const auto folder = web_engine_data_folder(
        record, user ? std::optional<std::filesystem::path>(*user) : std::nullopt, context_.config.identifier);
    return folder ? folder->string() : std::string();
  }
  return {};
}

// A profile belongs to one process: a later launch brings that one's window to the front instead of
// opening a second copy of the classroom.
Result<void> Shell::claim_profile() {
  const std::string profile = profile_folder();
  // Without a folder the identifier takes its place in the hash, so the name is still the same at
  // each launch.
  const std::string name = instance_name(context_.config.identifier, profile.empty() ? context_.config.identifier : profile);
  // A private window keeps its profile in memory: there is no folder to make for it.
  const auto first = std::find_if(context_.config.app.windows.begin(), context_.config.app.windows.end(),
                                  [](const WindowRecord& record) { return record.create; });
  const bool private_profile = first != context_.config.app.windows.end() && first->incognito;
  InstanceRequest request{.forget_permissions = builder_.launch_options().forget_permissions};
  // There are three results: an error, an empty value when this launch is now the running client,
  // and a reply when another client took the request over. The callback captures this and serves
  // later launches for as long as this one runs.
  auto claimed = platform_.claim_instance(name, private_profile ? std::string() : profile, std::move(request),
                                          [this](const InstanceRequest& later) { return later_launch(later); });
  if (!claimed) {
    return Error{"another Virel client is running for this profile, but it does not answer: " + claimed.error().message};
  }
  if (!*claimed) return {};
  handed_over_ = true;
  if ((*claimed)->forgot) {
    std::printf("virel: the running client forgot the answers to permission requests\n");
    std::fflush(stdout);
  }
  return {};
}

InstanceReply Shell::later_launch(const InstanceRequest& request) {
  // Prefers the window labelled "main" and falls back to the oldest one still open. With no window
  // at all, the request to forget permissions is still carried out.
  ShellWindow* shown = find_shell_window("main");
  if (shown == nullptr && !windows_.empty()) shown = windows_.front().get();
  if (shown != nullptr && shown->native_) shown->native_->present(request.startup_id);
  InstanceReply reply;
  if (request.forget_permissions) reply.forgot = forget_permissions();
  return reply;
}

bool Shell::forget_permissions() {
  for (const WindowRecord& record : context_.config.app.windows) {
    if (!record.create || record.incognito) continue;
    // Returns within the loop, so only the store of the first created window that is not private
    // is cleared. False also means that there was no such window.
    return permission_store(record).forget(say_on(stdout));
  }
  return false;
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
    if (window->closing_) window->closing_->system_ends();
  }
}

// Reports the failure and stops the loop with the fatal status, which then comes back through run
// as the exit code.
void Shell::setup_failed(std::string_view message) {
  report_fatal(std::string(kSetupFailurePrefix) + std::string(message));
  platform_.quit_event_loop(kFatalExitStatus);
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
  // Makes a second report for the same window harmless: it is no longer listed.
  if (found == windows_.end()) return;
  // The native side is gone already; the object goes once nothing of this call uses it.
  std::unique_ptr<ShellWindow> gone = std::move(*found);
  // The object was moved out first, so its destructor runs at the end of this function, when the
  // list is already consistent.
  windows_.erase(found);
  if (windows_.empty()) platform_.quit_event_loop(0);
}

// A private window keeps its answers in memory for its session: its label's, for the launch, as the
// Linux engine keeps a private window's profile. Windows without a data folder share one in memory.
PermissionStore& Shell::permission_store(const WindowRecord& record) {
  // A window labelled "lesson" gets the key "private:lesson"; the prefix keeps such keys apart
  // from the shared "no folder" one.
  if (record.incognito) return permission_stores_->in_memory("private:" + record.label);
  const std::optional<std::string> file = permission_decisions_path(
      record, platform_.user_folder(UserFolder::local_data), context_.config.identifier, platform_.path_rules());
  if (!file) return permission_stores_->in_memory("no folder");
  return permission_stores_->persistent(*file);
}

RunOutcome run_shell(Builder builder, ApplicationContext context, ShellPlatform& platform, PluginFactory plugins) {
  Shell shell(std::move(builder), std::move(context), platform, plugins);
  // Errors from build and ready become different outcomes, so that the caller can word them
  // differently. In either case the Shell is destroyed on return, along with any windows it had
  // opened.
  if (auto built = shell.build(); !built) return BuildFailure{built.error().message};
  if (auto ready = shell.ready(); !ready) return SetupFailure{ready.error().message};
  return shell.run();
}

}  // namespace virel
