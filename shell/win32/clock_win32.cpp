#include "win32/clock_win32.h"

#include <algorithm>
#include <cstdio>

#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

// The one clock of the loop's thread, which the timer callbacks find.
LoopClock* running_clock = nullptr;

}  // namespace

LoopClock::~LoopClock() {
  for (const auto& [system_id, pending] : by_system_id_) KillTimer(nullptr, system_id);
  if (running_clock == this) running_clock = nullptr;
}

std::chrono::milliseconds LoopClock::now() const { return std::chrono::milliseconds(GetTickCount64()); }

TimerId LoopClock::start_timer(std::chrono::milliseconds delay, std::function<void()> fired) {
  running_clock = this;
  const TimerId id = ++last_;
  // The system raises delays below USER_TIMER_MINIMUM to it, and refuses none.
  const auto milliseconds =
      static_cast<UINT>(std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, USER_TIMER_MAXIMUM));
  const UINT_PTR system_id = SetTimer(nullptr, 0, milliseconds, &LoopClock::on_fired);
  if (system_id == 0) {
    std::fprintf(stderr, "virel: the system has no timer left: %s\n", describe_error(GetLastError()).c_str());
    return id;  // it never fires, as one cancelled
  }
  by_system_id_.emplace(system_id, Pending{id, std::move(fired)});
  system_ids_.emplace(id, system_id);
  return id;
}

void LoopClock::cancel_timer(TimerId timer) {
  const auto found = system_ids_.find(timer);
  if (found == system_ids_.end()) return;
  KillTimer(nullptr, found->second);
  by_system_id_.erase(found->second);
  system_ids_.erase(found);
}

void CALLBACK LoopClock::on_fired(HWND, UINT, UINT_PTR system_id, DWORD) {
  // A thread timer repeats until killed: it fires once here.
  KillTimer(nullptr, system_id);
  LoopClock* clock = running_clock;
  if (clock == nullptr) return;
  const auto found = clock->by_system_id_.find(system_id);
  if (found == clock->by_system_id_.end()) return;
  const std::function<void()> fired = std::move(found->second.fired);
  clock->system_ids_.erase(found->second.id);
  clock->by_system_id_.erase(found);
  fired();
}

}  // namespace virel::win32
