// The file of remembered answers to permission requests, in a web engine data folder.
//
// Read afresh for every decision (it is small, and several windows may share it), and replaced
// whole by GLib's atomic write (a temporary file, flushed, then renamed over it), so that a crash
// never leaves it half-written. A file that cannot be read or understood is set aside under
// another name, with one line on standard error, and the person is asked again.
#pragma once

#include <filesystem>

#include "core/policy/permission_decisions.h"

namespace virel::gtk {

PermissionDecisions load_permission_decisions(const std::filesystem::path& file);
void save_permission_decisions(const std::filesystem::path& file, const PermissionDecisions& decisions);

// Deletes the folder's decisions file; says so on standard output when there was one.
void forget_permission_decisions(const std::filesystem::path& data_folder);

}  // namespace virel::gtk
