// The core's clock, files and outside world for unit tests: time moves only when a test moves it,
// files live in memory, and what would open outside the client is recorded.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
  bool refuse_writes = false;
  mutable unsigned reads = 0;
  unsigned writes = 0;
};

}  // namespace virel::testing
