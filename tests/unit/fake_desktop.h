// The core's clock, files and outside world for unit tests: time moves only when a test moves it,
// files live in memory, and what would open outside the client or show on a window is recorded.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/policy/window_primitives.h"

namespace virel::testing {

class FakeClock final : public Clock {
 public:
  std::chrono::milliseconds now() const override { return now_; }
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fired) override {
    const TimerId id = ++last_;
    timers_.emplace(id, Pending{now_ + std::max(delay, std::chrono::milliseconds(0)), std::move(fired)});
    return id;
  }
  void cancel_timer(TimerId timer) override { timers_.erase(timer); }

  // Moves time on by `delay`, firing every timer that falls due on the way, in the order they fall
  // due (timers started by a fired one included).
  void advance(std::chrono::milliseconds delay) {
    const std::chrono::milliseconds until = now_ + delay;
    while (true) {
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.due <= until && (next == timers_.end() || it->second.due < next->second.due)) next = it;
      }
      if (next == timers_.end()) break;
      now_ = std::max(now_, next->second.due);
      std::function<void()> fired = std::move(next->second.fired);
      timers_.erase(next);
      fired();
    }
    now_ = until;
  }
  std::size_t pending() const { return timers_.size(); }
  // When the next timer falls due, from now; nothing when none is set.
  std::optional<std::chrono::milliseconds> next_due() const {
    std::optional<std::chrono::milliseconds> next;
    for (const auto& [id, timer] : timers_) {
      if (!next || timer.due - now_ < *next) next = timer.due - now_;
    }
    return next;
  }

 private:
  struct Pending {
    std::chrono::milliseconds due;
    std::function<void()> fired;
  };
  std::chrono::milliseconds now_{1'000'000};
  std::map<TimerId, Pending> timers_;
  TimerId last_ = 0;
};

// A window for a state machine that only asks questions: any other primitive it reaches fails the
// test. Each new primitive gets its failing form here, once.
class QuestionsOnlyWindow : public WindowPrimitives {
 public:
  void show_strip(const Strip&, StripAnswered) override { ADD_FAILURE() << "a strip was shown"; }
  void hide_strip() override { ADD_FAILURE() << "a strip was hidden"; }
  void navigate(const std::string& address) override { ADD_FAILURE() << "the page was sent to " << address; }
  void reload(bool) override { ADD_FAILURE() << "the page was reloaded"; }
  void go_back() override { ADD_FAILURE() << "the page went back"; }
  void go_forward() override { ADD_FAILURE() << "the page went forward"; }
  void show_page(const std::string&) override { ADD_FAILURE() << "our page was shown"; }
  void end_content_process() override { ADD_FAILURE() << "the content process was ended"; }
  void show_at(const Rect&) override { ADD_FAILURE() << "the window was placed"; }
};

class MemoryFiles final : public SmallFiles {
 public:
  Result<std::optional<std::string>> read(const std::string& path, std::size_t limit) const override {
    ++reads;
    if (unreadable.contains(path)) return Error{"cannot read " + path + ": Permission denied"};
    const auto found = files.find(path);
    if (found == files.end()) return std::optional<std::string>();
    if (found->second.size() > limit) return Error{path + " is larger than " + std::to_string(limit) + " bytes"};
    return std::optional<std::string>(found->second);
  }
  Result<std::optional<std::string>> read_strict(const std::string& path, std::size_t limit) const override {
    if (not_regular.contains(path)) return Error{path + " is not a regular file"};
    return read(path, limit);
  }
  Result<void> replace(const std::string& path, std::string_view contents) override {
    ++writes;
    if (refuse_writes) return Error{"cannot write " + path + ": No space left on device"};
    files[path] = std::string(contents);
    return {};
  }
  Result<void> rename(const std::string& from, const std::string& to) override {
    const auto found = files.find(from);
    if (found == files.end()) return Error{"cannot rename " + from + ": No such file or directory"};
    files[to] = std::move(found->second);
    files.erase(from);
    unreadable.erase(from);
    return {};
  }
  Result<void> remove(const std::string& path) override {
    files.erase(path);
    unreadable.erase(path);
    return {};
  }

  std::map<std::string, std::string> files;
  std::set<std::string> unreadable;
  std::set<std::string> not_regular;  // a FIFO, a device or a link, to read_strict()
  bool refuse_writes = false;
  mutable unsigned reads = 0;
  unsigned writes = 0;
};

// A home folder that is absolute where the tests run ("/home/ada", "C:\\home\\ada" under wine).
inline std::string test_home() {
  const std::u8string home = (std::filesystem::current_path().root_path() / "home" / "ada").u8string();
  return std::string(home.begin(), home.end());
}

// A download folder in memory, which keeps names as a POSIX file system does: a claim makes empty
// files, a link or folder takes a name as a file does.
class MemoryDownloadFiles final : public DownloadFiles {
 public:
  enum class Kind { file, link, folder };
  struct Entry {
    Kind kind = Kind::file;
    std::string contents;
  };

  DownloadFolders folders() const override { return places; }
  FileStep make_folder(const std::string& path) override {
    if (refuse_folder) return FileStep::failed(*refuse_folder);
    made_folders.push_back(path);
    return FileStep::done();
  }
  bool taken(const std::string& path) const override { return entries.contains(path); }
  FileStep claim(const std::vector<std::string>& paths) override {
    for (const std::string& path : paths) {
      if (entries.contains(path)) return FileStep::taken();
    }
    if (refuse_claims) return FileStep::failed(*refuse_claims);
    for (const std::string& path : paths) entries[path] = Entry{};
    claims.insert(claims.end(), paths.begin(), paths.end());
    return FileStep::done();
  }
  FileStep give_name(const std::string& from, const std::string& to) override {
    if (entries.contains(to)) return FileStep::taken();
    if (refuse_names) return FileStep::failed(*refuse_names);
    const auto found = entries.find(from);
    if (found == entries.end() || found->second.kind != Kind::file) return FileStep::failed(DownloadFailure::other);
    entries[to] = std::move(found->second);
    entries.erase(from);
    return FileStep::done();
  }
  void release(const std::string& path) override {
    released.push_back(path);
    const auto found = entries.find(path);
    if (found != entries.end() && found->second.kind == Kind::file) entries.erase(found);
  }
  // The names in the folder, the files' contents beside them ("link" and "folder" for the others).
  std::map<std::string, std::string> listing() const {
    std::map<std::string, std::string> names;
    for (const auto& [path, entry] : entries) {
      names[path] = entry.kind == Kind::file ? entry.contents : entry.kind == Kind::link ? "link" : "folder";
    }
    return names;
  }

  DownloadFolders places{std::nullopt, test_home()};
  std::map<std::string, Entry> entries;
  std::vector<std::string> made_folders;
  std::vector<std::string> claims;
  std::vector<std::string> released;
  std::optional<DownloadFailure> refuse_folder;
  std::optional<DownloadFailure> refuse_claims;
  std::optional<DownloadFailure> refuse_names;
};

// What a window's strip shows, and the person's answers on it.
struct StripLog {
  std::optional<Strip> shown;  // now
  std::vector<Strip> history;  // every show, the latest last
  unsigned hides = 0;
  StripAnswered answered;

  void show(const Strip& strip, StripAnswered given) {
    shown = strip;
    history.push_back(strip);
    answered = std::move(given);
  }
  void hide() {
    if (shown) ++hides;
    shown.reset();
    answered = nullptr;
  }
  // A press of the button labelled `label` (nothing: Escape), from the event loop.
  void press(std::optional<std::string> label) {
    std::optional<std::size_t> button;
    if (label) {
      const auto& buttons = shown.value().buttons;
      const auto found = std::find(buttons.begin(), buttons.end(), *label);
      if (found == buttons.end()) throw std::logic_error("no button " + *label);
      button = static_cast<std::size_t>(found - buttons.begin());
    }
    StripAnswered call = answered;
    call(button);
  }
};

// A window's primitives that record what the core asked of them.
class FakeWindow final : public WindowPrimitives {
 public:
  QuestionId ask(const Question& question, QuestionAnswered answered) override {
    questions.push_back({++last_question, question, std::move(answered)});
    return last_question;
  }
  void withdraw(QuestionId question) override { withdrawn.push_back(question); }
  void show_strip(const Strip& shown, StripAnswered answered) override { strip.show(shown, std::move(answered)); }
  void hide_strip() override { strip.hide(); }
  void navigate(const std::string& address) override { page_actions.push_back("navigate " + address); }
  void reload(bool bypass_cache) override { page_actions.emplace_back(bypass_cache ? "reload bypassing the cache" : "reload"); }
  void go_back() override { page_actions.emplace_back("back"); }
  void go_forward() override { page_actions.emplace_back("forward"); }
  void show_page(const std::string&) override { page_actions.emplace_back("our page"); }
  void end_content_process() override { page_actions.emplace_back("end the content process"); }
  void show_at(const Rect& content) override { shown_at = content; }

  struct Asked {
    QuestionId id;
    Question question;
    QuestionAnswered answered;
  };
  std::vector<Asked> questions;
  std::vector<QuestionId> withdrawn;
  QuestionId last_question = 0;
  StripLog strip;
  std::vector<std::string> page_actions;  // what the page was made to do, in order
  std::optional<Rect> shown_at;
};

// The platform's side of the core's state machines, all in memory.
class FakeDesktop final : public DesktopPrimitives {
 public:
  Clock& clock() override { return fake_clock; }
  SmallFiles& files() override { return memory_files; }
  DownloadFiles& download_files() override { return downloads; }
  void open_outside(const std::string& address) override { opened_outside.push_back(address); }
  std::vector<std::string> preferred_languages() const override { return languages; }

  FakeClock fake_clock;
  MemoryFiles memory_files;
  MemoryDownloadFiles downloads;
  std::vector<std::string> opened_outside;
  std::vector<std::string> languages{"zh_CN.UTF-8", "zh_CN", "zh", "C"};
};

}  // namespace virel::testing
