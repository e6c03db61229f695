// Time as the core's state machines see it: a steady clock and one-shot timers that fire on the
// event loop. The backend hands the core its loop's clock; the unit tests hand it a fake one that
// they move by hand, so that no test waits out a back-off or a grace period.
//
//   Timer retry;
//   retry.start(clock, std::chrono::seconds(2), [this] { retry_now(); });
//   retry.cancel();                      // or let it go: a Timer cancels itself when it goes
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace virel {

using TimerId = std::uint64_t;  // never 0

class Clock {
 public:
  virtual ~Clock() = default;
  // Time since a fixed point of this process; it never goes back.
  virtual std::chrono::milliseconds now() const = 0;
  // Runs `fired` once from the event loop when `delay` has passed (never inside this call), unless
  // cancelled first.
  virtual TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fired) = 0;
  // Nothing when the timer has fired or was cancelled already.
  virtual void cancel_timer(TimerId timer) = 0;
};

// One timer of an owner, cancelled when the owner goes: a callback never outlives what it calls.
class Timer {
 public:
  Timer() = default;
  ~Timer() { cancel(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Starts the timer, cancelling the one it held.
  void start(Clock& clock, std::chrono::milliseconds delay, std::function<void()> fired) {
    cancel();
    clock_ = &clock;
    id_ = clock.start_timer(delay, [this, fired = std::move(fired)] {
      id_ = 0;
      fired();
    });
  }
  void cancel() {
    if (id_ != 0) clock_->cancel_timer(id_);
    id_ = 0;
  }
  bool pending() const { return id_ != 0; }

 private:
  Clock* clock_ = nullptr;
  TimerId id_ = 0;
};

}  // namespace virel
