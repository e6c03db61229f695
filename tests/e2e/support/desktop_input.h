// What a person does at the client's window, synthesised through the X server's test extension
// (xdotool), and what the page shows, read back through the clipboard (select all, copy, xclip).
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace virel::e2e {

// Gives `window` the keyboard focus and presses each key combination in turn (xdotool's names:
// "ctrl+r", "F5", "alt+Left").
void press_keys(const std::string& display, unsigned long window, const std::vector<std::string>& keys);

// Runs xdotool with these arguments on the display (for pointer actions: "mousemove", "click").
void xdotool(const std::string& display, const std::vector<std::string>& arguments);

// The text of the page in `window`, as selecting all and copying gives it. A page with nothing to
// select leaves the clipboard as it was: callers look for text that only the page they expect has.
std::string copy_page_text(const std::string& display, unsigned long window);

// The page's text once it contains `needle`; the last text read at the deadline otherwise.
std::string wait_for_page_text(const std::string& display, unsigned long window, const std::string& needle,
                               std::chrono::milliseconds timeout);

}  // namespace virel::e2e
