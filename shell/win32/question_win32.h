// A native question of a window: a modal task dialog with two answers, the safe one the default
// (what Enter gives; Escape and the close box answer neither), in the person's language.
//
//   auto answer = ask(owner, words.title, words.message, words.deny, words.allow);
//   if (answer && *answer == QuestionAnswer::other) ...
//
// It runs a modal loop of its own: never call it from inside a callback of the web engine (post it
// to the event loop first), and expect the owner, and whoever asked, to be gone when it returns.
#pragma once

#include <windows.h>

#include <string>

#include "core/base/result.h"

namespace virel::win32 {

enum class QuestionAnswer { safe, other, none };

// Labels carry GTK-style mnemonics (an underscore before the key), as the core writes them.
Result<QuestionAnswer> ask(HWND owner, const std::string& title, const std::string& message, const std::string& safe,
                           const std::string& other);

}  // namespace virel::win32
