// The core's clock on the Windows message loop of the main thread: the tick count and thread
// timers, whose callbacks the loop (and any modal loop inside it) dispatches.
#pragma once

#include <windows.h>

#include <map>

#include "core/base/clock.h"

namespace virel::win32 {

class LoopClock final : public Clock {
 public:
  LoopClock() = default;
  ~LoopClock() override;
  LoopClock(const LoopClock&) = delete;
  LoopClock& operator=(const LoopClock&) = delete;

  std::chrono::milliseconds now() const override;
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fired) override;
  void cancel_timer(TimerId timer) override;

 private:
  static void CALLBACK on_fired(HWND, UINT, UINT_PTR system_id, DWORD);

  struct Pending {
    TimerId id;
    std::function<void()> fired;
  };
  std::map<UINT_PTR, Pending> by_system_id_;
  std::map<TimerId, UINT_PTR> system_ids_;
  TimerId last_ = 0;
};

}  // namespace virel::win32
