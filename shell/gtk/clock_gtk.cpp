/*
 * Runs one-shot timers on the GLib main loop; sources_ maps each pending timer to its source, and
 * firing or cancelling takes the entry out first.
 */
#include "gtk/clock_gtk.h"

#include <algorithm>

namespace virel::gtk {

struct LoopClock::Pending {
  LoopClock* clock;
  TimerId id;
  std::function<void()> fired;
};

LoopClock::~LoopClock() {
  for (const auto& [id, source] : sources_) g_source_remove(source);
}

// GLib counts microseconds: 1234567 becomes 1234 ms.
std::chrono::milliseconds LoopClock::now() const { return std::chrono::milliseconds(g_get_monotonic_time() / 1000); }

TimerId LoopClock::start_timer(std::chrono::milliseconds delay, std::function<void()> fired) {
  const TimerId id = ++last_;
  // A negative delay becomes 0 and fires on a coming loop turn.
  const auto milliseconds = static_cast<guint>(std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, G_MAXUINT));
  const guint source = g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, &LoopClock::on_fired,
                                          new Pending{this, id, std::move(fired)},
                                          [](gpointer data) { delete static_cast<Pending*>(data); });
  sources_.emplace(id, source);
  return id;
}

void LoopClock::cancel_timer(TimerId timer) {
  const auto found = sources_.find(timer);
  // A timer that has fired or been cancelled has no entry, so cancelling it again does nothing.
  if (found == sources_.end()) return;
  const guint source = found->second;
  sources_.erase(found);
  g_source_remove(source);
}

gboolean LoopClock::on_fired(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // Erased before the callback runs, so a callback cancelling its own timer finds nothing to
  // remove.
  pending->clock->sources_.erase(pending->id);
  // The source and `pending` go when this returns; what runs may start or cancel other timers.
  const std::function<void()> fired = std::move(pending->fired);
  fired();
  return G_SOURCE_REMOVE;
}

}  // namespace virel::gtk
