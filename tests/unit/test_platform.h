// A platform for the core's unit tests: real threads (the Linux system calls), windows that only
// record what the shell asked of them, and an event loop that is a flag. Built for Windows, it has
// no threads and no image decoder (those tests are the Linux build's) and says so when asked.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/icon/icon.h"
#include "core/window/shell.h"
#include "core/window/shell_platform.h"
#include "fake_desktop.h"
#if defined(__linux__)
#include "gtk/png_decoder_gtk.h"
#include "gtk/system_linux.h"
#endif

namespace virel::testing {

// What the shell asked of all windows, in order.
struct WindowLog {
  // Only the text is kept: all windows of the platform write here, so an entry does not tell which
  // window the script was for.
  std::vector<std::string> scripts;
  std::vector<std::string> closes;  // labels
  std::vector<std::string> gave_way;  // labels of windows whose questions, dialogs and menus gave way
  bool close_at_once = false;       // close() reports closed() before it returns, as some platforms do
};

// What one window was told stays in its public fields, which a test reads after driving the shell.
// Scripts, closes and give-way calls go to the shared WindowLog instead, so they can still be read
// once closing has deleted the window.
class RecordingWindow final : public NativeWindow {
 public:
  // Both are kept by reference, so the ShellWindow and the log must outlive every use of this
  // object.
  RecordingWindow(ShellWindow& window, WindowLog& log) : window_(window), log_(log) {}
  std::string title() const override { return title_; }
  Result<void> set_title(std::string_view title) override {
    title_ = std::string(title);
    return {};
  }
  void evaluate_script(const std::string& script) override { log_.scripts.push_back(script); }
  // The label is logged first because closed() deletes this object: nothing of it may be touched
  // after that call. With close_at_once false only the log entry is made, and the shell is not
  // told from here that the window went.
  void close() override {
    log_.closes.emplace_back(window_.label());
    if (log_.close_at_once) window_.closed();  // deletes `this`
  }
  // As an engine that cannot ask the page: the window closes at once.
  void give_way() override { log_.gave_way.emplace_back(window_.label()); }
  bool page_answers() const override { return false; }
  void ask_page() override {}
  // Goes through close(), so it is logged in closes too and follows close_at_once: this object may
  // be gone when the call returns.
  void close_now() override { close(); }
  WindowState state() const override { return window_state; }
  // Flips the flag alone; the rectangles in window_state keep their values.
  void toggle_maximize() override { window_state.maximized = !window_state.maximized; }
  void present(const std::string& startup_id) override { presented.push_back(startup_id); }
  void toggle_devtools() override { devtools_open = !devtools_open; }
  // Keeps a copy of the model and counts it in bars_set, whereas update_menu_item() edits that
  // copy and leaves the count alone. A test can therefore tell a rebuilt bar from one changed in
  // place.
  Result<void> set_menu_bar(const MenuModel& menu, MenuActivated activated) override {
    menu_bar = menu;
    menu_clicked = std::move(activated);
    ++bars_set;
    return {};
  }
  Result<void> update_menu_item(const MenuEntry& item) override {
    // Fails alike when no bar was set yet and when no entry has the id; neither case adds to
    // item_updates.
    MenuEntry* shown = menu_bar ? find_entry(menu_bar->items, item.id) : nullptr;
    if (shown == nullptr) return Error{"the menu bar holds no such item"};
    // The children are set aside before the assignment overwrites the entry and put back after it,
    // so an update changes the entry but nothing below it. A submenu of three entries updated with
    // an item whose own list is empty keeps its three.
    std::vector<MenuEntry> items = std::move(shown->items);
    *shown = item;
    shown->items = std::move(items);
    item_updates.push_back(item.id);
    return {};
  }
  // Returns at once and does not call the callback; a test picks an entry through popup_done. A
  // second popup replaces the first one's callback, which is then dropped uncalled.
  Result<void> popup_menu(const MenuModel& menu, MenuPosition at, MenuActivated done) override {
    popup = menu;
    popup_at = at;
    popup_done = std::move(done);
    ++popups_shown;
    return {};
  }
  void run_editing_command(std::string_view command) override { editing.emplace_back(command); }
  // The counter is raised before use, so ids start at 1, and an id is not used again after its
  // question was answered or withdrawn.
  QuestionId ask(const Question& question, QuestionAnswered answered) override {
    questions.push_back({++last_question, question, std::move(answered)});
    return last_question;
  }
  // Drops the question without calling its callback. The id is logged even when no such question
  // is open any more.
  void withdraw(QuestionId question) override {
    std::erase_if(questions, [question](const AskedQuestion& asked) { return asked.id == question; });
    withdrawn.push_back(question);
  }
  void show_strip(const Strip& shown, StripAnswered answered) override { strip.show(shown, std::move(answered)); }
  void hide_strip() override { strip.hide(); }
  void navigate(const std::string& address) override { page_actions.push_back("navigate " + address); }
  void reload(bool bypass_cache) override { page_actions.emplace_back(bypass_cache ? "reload bypassing the cache" : "reload"); }
  void go_back() override { page_actions.emplace_back("back"); }
  void go_forward() override { page_actions.emplace_back("forward"); }
  void show_page(const std::string& html) override { page_actions.push_back("show page of " + std::to_string(html.size()) + " bytes"); }
  void end_content_process() override { page_actions.emplace_back("end the content process"); }
  void show_at(const Rect& content) override { shown_at = content; }
  // Answers the oldest open question as the person would; nothing for "closed without an answer".
  void answer(std::optional<std::size_t> answer) {
    // The question leaves the list before its callback runs, because the callback may ask again
    // and grow the same vector. Call this only while a question is open: front() needs a non-empty
    // vector.
    AskedQuestion asked = std::move(questions.front());
    questions.erase(questions.begin());
    asked.answered(answer);
  }

  bool devtools_open = false;
  WindowState window_state{.inner = {0, 0, 1280, 820}, .outer = {0, 0, 1280, 820}, .webview = {0, 0, 1280, 820},
                           .resizable = true, .visible = true, .enabled = true};
  std::optional<MenuModel> menu_bar;
  MenuActivated menu_clicked;
  int bars_set = 0;                          // menu bars built whole
  std::vector<std::uint64_t> item_updates;  // the items changed in place, by id
  std::optional<MenuModel> popup;            // the last shown
  MenuPosition popup_at;
  MenuActivated popup_done;
  int popups_shown = 0;
  std::vector<std::string> editing;
  std::vector<std::string> presented;  // the startup ids of each present()
  struct AskedQuestion {
    QuestionId id;
    Question question;
    QuestionAnswered answered;
  };
  std::vector<AskedQuestion> questions;  // open, oldest first
  std::vector<QuestionId> withdrawn;
  QuestionId last_question = 0;
  StripLog strip;
  std::vector<std::string> page_actions;  // what the window's page was made to do, in order
  std::optional<Rect> shown_at;

 private:
  // Searches depth first, an entry before its children, and returns null when nothing matches. A
  // separator is passed over even if its id matches. The pointer leads into the caller's vectors,
  // so it holds only until they change.
  static MenuEntry* find_entry(std::vector<MenuEntry>& entries, std::uint64_t id) {
    for (MenuEntry& entry : entries) {
      if (entry.id == id && entry.kind != MenuEntry::Kind::separator) return &entry;
      if (MenuEntry* below = find_entry(entry.items, id)) return below;
    }
    return nullptr;
  }

  std::string title_;
  ShellWindow& window_;
  WindowLog& log_;
};

// A test sets public fields beforehand to choose how the platform answers, such as refuse_loop or
// running_client, and afterwards reads what the shell passed in from others, such as setup,
// created and log.
class TestPlatform final : public ShellPlatform {
 public:
  Result<void> run_on_thread_and_join(const char* name, std::size_t stack_size, void (*body)(void*),
                                      void* argument) override {
#if defined(__linux__)
    return gtk::run_on_thread_and_join(name, stack_size, body, argument);
#else
    (void)name, (void)stack_size, (void)body, (void)argument;
    return Error{"the test platform runs threads in the Linux build only"};
#endif
  }
  std::optional<Image> default_window_icon(std::span<const std::uint8_t> icon_group) override {
#if defined(__linux__)
    return load_default_window_icon(icon_group, IconSize{32, 32}, &gtk::decode_png);
#else
    (void)icon_group;
    return std::nullopt;
#endif
  }
  AssetOriginForm asset_origin_form() const override { return form; }
  Result<std::array<std::uint8_t, 16>> random_key() override { return key; }
  Result<void> create_event_loop(const EngineSetup& given) override {
    // Recorded before the refusal is decided, so a test can read the setup of a refused loop too.
    setup = given;
    return refuse_loop ? Result<void>(Error{"no loop here"}) : Result<void>();
  }
  Result<std::optional<InstanceReply>> claim_instance(const std::string& name, const std::string& profile,
                                                      InstanceRequest request, InstanceRequested requested) override {
    claimed_name = name;
    claimed_profile = profile;
    // With another client running, the request is noted and that client's reply returned, and this
    // launch's callback is dropped. Otherwise the callback is kept in later_launch, where a test
    // can play a second launch, and the empty optional says that no other client answered.
    if (running_client) {
      handed_request = request;
      return running_client(request);
    }
    later_launch = std::move(requested);
    return std::optional<InstanceReply>();
  }
  Result<std::unique_ptr<NativeWindow>> create_window(ShellWindow& window, const WindowSetup& given) override {
    // Checked first, so a refused window does not appear in created.
    if (refuse_window == given.record.label) return Error{"cannot create window " + given.record.label};
    created.push_back({&window, given.start_address});
    // The caller owns the window, but it writes to this platform's log, so the platform has to
    // outlive it.
    return std::unique_ptr<NativeWindow>(std::make_unique<RecordingWindow>(window, log));
  }
  // Does not wait: it returns the code quit_event_loop() left earlier, or -1 if there was none.
  // After quit_event_loop(3) it returns 3, and does so again on a second run, as the code is not
  // cleared.
  int run_event_loop() override {
    ran = true;
    return quit_code.value_or(-1);
  }
  void quit_event_loop(int code) override { quit_code = code; }
  std::vector<MonitorState> monitors() const override { return monitor_list; }
  std::optional<std::array<std::int64_t, 2>> cursor_position() const override { return cursor; }
  Theme theme() const override { return Theme::light; }
  Result<Image> decode_image(std::span<const std::uint8_t> bytes, const ImageSizeCheck& admit) const override {
#if defined(__linux__)
    return gtk::decode_image(bytes, admit);
#else
    (void)bytes;
    (void)admit;
    return Error{"the test platform decodes images in the Linux build only"};
#endif
  }
  std::optional<std::string> installed_by(std::string_view) const override { return std::nullopt; }
  std::optional<std::string> user_folder(UserFolder folder) const override {
    // A folder missing from the map is reported as unknown, so a test erases an entry to play a
    // system without that folder.
    const auto found = folders.find(folder);
    return found != folders.end() ? std::optional<std::string>(found->second) : std::nullopt;
  }
  std::string working_directory() const override { return working_folder; }
  const PathRules& path_rules() const override { return *paths; }
  Clock& clock() override { return fake_clock; }
  SmallFiles& files() override { return memory_files; }
  DownloadFiles& download_files() override { return download_folder; }
  void open_outside(const std::string& address) override { opened_outside.push_back(address); }
  std::vector<std::string> preferred_languages() const override { return languages; }

  // Another client holds the profile when set: it answers this launch's request.
  std::function<Result<std::optional<InstanceReply>>(const InstanceRequest&)> running_client;
  // Stays empty when no other client was running.
  std::optional<InstanceRequest> handed_request;
  InstanceRequested later_launch;  // this client's, for later launches
  std::string claimed_name;
  std::string claimed_profile;
  FakeClock fake_clock;
  MemoryFiles memory_files;
  MemoryDownloadFiles download_folder;
  std::vector<std::string> opened_outside;
  std::vector<std::string> languages{"zh_CN.UTF-8", "zh_CN", "zh", "C"};
  std::vector<MonitorState> monitor_list{{"screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true}};
  std::optional<std::array<std::int64_t, 2>> cursor = std::array<std::int64_t, 2>{10, 20};

  // Noted for each window made, in order of creation. The pointer does not own the ShellWindow and
  // is valid only while the shell keeps it.
  struct Created {
    ShellWindow* window;
    std::string start_address;
  };
  AssetOriginForm form = AssetOriginForm::custom_scheme;
  // A pointer so that a test can switch to other rules; path_rules() dereferences it unchecked, so
  // it must not be null.
  const PathRules* paths = &posix_path_rules();
  std::string working_folder = "/work";
  std::map<UserFolder, std::string> folders{{UserFolder::home, "/home/user"},
                                            {UserFolder::data, "/home/user/.local/share"},
                                            {UserFolder::local_data, "/home/user/.local/share"}};
  std::array<std::uint8_t, 16> key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  bool refuse_loop = false;
  // The label of the window that create_window() turns down.
  std::string refuse_window;
  std::optional<EngineSetup> setup;
  std::vector<Created> created;
  WindowLog log;
  bool ran = false;
  std::optional<int> quit_code;
};

}  // namespace virel::testing
