/*
 * Translates GTK key, wheel and context menu events into the core's terms, asks the core what to
 * do, and carries out the answer on the web view. One WindowKeys object per web view is stored as
 * its object data and passed to every signal handler. A key press goes to the window's recovery,
 * which decides whether the window acts, the key is merely taken, or the page gets it. The
 * presses, releases and focus losses share the map of held keys, which tells a fresh press from a
 * repeat. The wheel handler shares only the zoom step with the keys, and the menu handler edits
 * WebKit's own menu in place.
 */
#include "gtk/keys_gtk.h"

#include <gtk/gtk.h>

#include <optional>

#include "core/policy/context_menu.h"
#include "core/policy/window_keys.h"
#include "core/window/devtools_policy.h"
#include "core/window/shell.h"
#include "gtk/find_bar_gtk.h"
#include "gtk/platform_gtk.h"
#include "gtk/recovery_gtk.h"

namespace virel::gtk {
namespace {

constexpr char kDataKey[] = "virel-window-keys";

// The keyval is lowered first, so R with Shift or Caps Lock still matches r; Shift itself is
// reported separately in the KeyPress.
Key key_of(guint keyval) {
  switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_F5: return Key::f5;
    case GDK_KEY_r: return Key::r;
    case GDK_KEY_p: return Key::p;
    case GDK_KEY_f: return Key::f;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return Key::left;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return Key::right;
    case GDK_KEY_plus:
    // The equals key counts as plus, since on many layouts plus is Shift and that key, and Ctrl
    // with it alone should zoom in too.
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add: return Key::plus;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract: return Key::minus;
    case GDK_KEY_0:
    case GDK_KEY_KP_0: return Key::zero;
    default: return Key::other;
  }
}

// Folds WebKit's many stock actions into the few kinds that the core's menu policy knows. An
// action not listed becomes other, and keep_menu_item() decides on that as well.
MenuItem menu_item_of(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT: return MenuItem::cut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD: return MenuItem::copy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT: return MenuItem::paste;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return MenuItem::select_all;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD: return MenuItem::reload;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK: return MenuItem::open_link;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW: return MenuItem::open_in_new_window;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK: return MenuItem::save;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP: return MenuItem::stop;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return MenuItem::inspect;
    default: return MenuItem::other;
  }
}

// No separator first, last, or after another: what removing items leaves behind.
void tidy_separators(WebKitContextMenu* menu) {
  // Starts false so that a separator at the head is dropped like one that follows another:
  // separator, Copy, separator, separator, Inspect becomes Copy, separator, Inspect.
  bool after_item = false;
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr;) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    // The next node is read before a removal, which frees the current one.
    node = node->next;
    const bool separator = webkit_context_menu_item_is_separator(item);
    if (separator && (!after_item || node == nullptr)) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    after_item = !separator;
  }
}

// What the window carries out itself; reloads and the history are the recovery's.
void perform(WebKitWebView* web_view, KeyAction action) {
  switch (action) {
    case KeyAction::print: return print_from_key(web_view);
    case KeyAction::find: return show_find_bar(web_view);
    case KeyAction::zoom_in:
    case KeyAction::zoom_out:
    case KeyAction::zoom_reset:
      // The new level is worked out from the web view's present one, so keys and wheel continue
      // from each other and no level is stored here.
      webkit_web_view_set_zoom_level(web_view, zoom_after(webkit_web_view_get_zoom_level(web_view), action));
      return;
    default:
      return;
  }
}

// Whether the web view's input method is composing text: its preedit, which the key belongs to.
bool composing(WebKitWebView* web_view) {
  WebKitInputMethodContext* context = webkit_web_view_get_input_method_context(web_view);
  if (context == nullptr) return false;
  gchar* preedit = nullptr;
  webkit_input_method_context_get_preedit(context, &preedit, nullptr, nullptr);
  const bool any = preedit != nullptr && preedit[0] != '\0';
  // The preedit string is a copy that the caller must free; g_free() accepts null.
  g_free(preedit);
  return any;
}

}  // namespace

// Call it once per web view: storing a second object under the same key would delete the first
// while its handlers still point to it. The two settings are copied from the record here, so later
// changes to the record have no effect. The platform is held by reference and must outlive the web
// view.
void WindowKeys::attach(WebKitWebView* web_view, const WindowRecord& record, GtkPlatform& platform) {
  auto* self = new WindowKeys(record.zoom_hotkeys_enabled, devtools_allowed(record), platform);
  g_object_set_data_full(G_OBJECT(web_view), kDataKey, self, [](gpointer p) { delete static_cast<WindowKeys*>(p); });
  // Before the web view's own handlers, so that the page does not see the keys the window takes.
  g_signal_connect(web_view, "key-press-event", G_CALLBACK(&WindowKeys::on_key_press), self);
  g_signal_connect(web_view, "key-release-event", G_CALLBACK(&WindowKeys::on_key_release), self);
  g_signal_connect(web_view, "focus-out-event", G_CALLBACK(&WindowKeys::on_focus_out), self);
  g_signal_connect(web_view, "scroll-event", G_CALLBACK(&WindowKeys::on_scroll), self);
  g_signal_connect(web_view, "context-menu", G_CALLBACK(&WindowKeys::on_context_menu), self);
}

gboolean WindowKeys::on_key_press(GtkWidget* web_view, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<WindowKeys*>(data);
  ShellWindow* window = self->platform_.window_for(WEBKIT_WEB_VIEW(web_view));
  // With no window for this web view there is nobody to ask, so the key goes on to the page.
  if (window == nullptr) return FALSE;
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  // An input method may keep the releases of the keys it composes with: only the others are followed.
  const bool in_composition = composing(WEBKIT_WEB_VIEW(web_view));
  // held() is not even called during composition, because it records the key as down. If the input
  // method then kept the release, the entry would stay and the next real press would look like a
  // repeat.
  const KeyPress press{{key_of(event->keyval), (modifiers & GDK_CONTROL_MASK) != 0, (modifiers & GDK_SHIFT_MASK) != 0,
                        (modifiers & GDK_MOD1_MASK) != 0},
                       !in_composition && self->held(*event), in_composition};
  const KeyOutcome outcome = window->recovery().key_pressed(press);
  // An action to carry out always keeps the key from the page. Without one, taken alone decides,
  // which covers keys that the recovery has dealt with itself.
  if (outcome.carry_out) {
    perform(WEBKIT_WEB_VIEW(web_view), *outcome.carry_out);
    return TRUE;
  }
  return outcome.taken;
}

// A press of a key that is down already is the system's repeat. An input method that hands a key
// it did not use back to the window sends the same press again, with the same time.
bool WindowKeys::held(const GdkEventKey& event) {
  // A key pressed at time 1000 is inserted and gives false; the same press handed back at 1000
  // gives false again; a repeat at 1030 gives true and 1030 is stored.
  const auto [at, pressed] = down_.try_emplace(event.hardware_keycode, event.time);
  if (pressed || at->second == event.time) return false;
  at->second = event.time;
  return true;
}

gboolean WindowKeys::on_key_release(GtkWidget*, GdkEventKey* event, gpointer data) {
  // The hardware code is used because the keyval can change between press and release, for
  // instance when Shift is let go first. Erasing a key that was never recorded does nothing.
  static_cast<WindowKeys*>(data)->down_.erase(event->hardware_keycode);
  return FALSE;
}

// A key released elsewhere is never seen here: what was held is forgotten.
gboolean WindowKeys::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  // Otherwise the next press of such a key, with its new time, would pass for a repeat.
  static_cast<WindowKeys*>(data)->down_.clear();
  return FALSE;
}

gboolean WindowKeys::on_scroll(GtkWidget* web_view, GdkEventScroll* event, gpointer data) {
  const auto* self = static_cast<WindowKeys*>(data);
  const bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  if (!ctrl) return FALSE;
  bool up = event->direction == GDK_SCROLL_UP;
  if (event->direction == GDK_SCROLL_SMOOTH) {
    // A smooth event without vertical movement, such as a sideways one, has no zoom direction and
    // is left to the page.
    if (event->delta_y == 0) return FALSE;
    // Only the sign counts: a delta of -0.1 steps the zoom in just as -3 does.
    up = event->delta_y < 0;
  } else if (event->direction != GDK_SCROLL_UP && event->direction != GDK_SCROLL_DOWN) {
    return FALSE;
  }
  const std::optional<KeyAction> action = wheel_action(ctrl, up, self->zoom_hotkeys_);
  // Without zoom hotkeys the wheel is the page's, which may zoom a map or a drawing of its own.
  if (!action) return FALSE;
  perform(WEBKIT_WEB_VIEW(web_view), *action);
  return TRUE;
}

// Removes the unwanted items from the menu that WebKit is about to show. Returning FALSE lets it
// appear as edited; TRUE would suppress it.
gboolean WindowKeys::on_context_menu(WebKitWebView* web_view, WebKitContextMenu* menu, GdkEvent*,
                                     WebKitHitTestResult* hit, gpointer data) {
  const auto* self = static_cast<WindowKeys*>(data);
  MenuContext context{.devtools = self->devtools_};
  if (webkit_hit_test_result_context_is_link(hit)) {
    const char* link = webkit_hit_test_result_get_link_uri(hit);
    const char* page = webkit_web_view_get_uri(web_view);
    // A missing address is passed as an empty string, since the pointers may be null.
    context.link_of_other_site = leaves_origin(link != nullptr ? link : "", page != nullptr ? page : "");
  }
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr;) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    node = node->next;
    // Separators are left for tidy_separators(), because which of them are still needed is known
    // only once the other items have been removed.
    if (webkit_context_menu_item_is_separator(item)) continue;
    if (!keep_menu_item(menu_item_of(webkit_context_menu_item_get_stock_action(item)), context)) {
      webkit_context_menu_remove(menu, item);
    }
  }
  tidy_separators(menu);
  return FALSE;
}

}  // namespace virel::gtk
