// The core's clock on the GLib main loop: monotonic time and timeout sources.
#pragma once

#include <glib.h>

#include <map>

#include "core/base/clock.h"

namespace virel::gtk {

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
  struct Pending;
  static gboolean on_fired(gpointer data);

  std::map<TimerId, guint> sources_;
  TimerId last_ = 0;
};

}  // namespace virel::gtk
