/*
 * Turns GLib's locale names into the language of the client's prompts.
 */
#include "gtk/language_gtk.h"

#include <glib.h>

#include <string>
#include <vector>

namespace virel::gtk {

PromptLanguage desktop_language() {
  std::vector<std::string> names;
  // GLib owns this null-terminated list, most preferred first; copying keeps that order.
  for (const gchar* const* name = g_get_language_names(); name != nullptr && *name != nullptr; ++name) {
    names.emplace_back(*name);
  }
  return prompt_language(names);
}

}  // namespace virel::gtk
