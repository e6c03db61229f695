// The file of remembered answers to permission requests in the web engine's data folder, on
// Windows: the same name and content as on every platform (core/policy/permission_decisions.h).
//
// Read afresh for every decision (it is small, and several windows may share it), and replaced whole
// by writing a temporary file in the same folder, flushing it, then moving it over the old one in
// one step, so that a crash never leaves it half-written. A file that cannot be read or understood
// is set aside under another name, with one line on standard error, and the person is asked again.
#pragma once

#include <filesystem>

#include "core/policy/permission_decisions.h"

namespace virel::win32 {

PermissionDecisions load_permission_decisions(const std::filesystem::path& file);
void save_permission_decisions(const std::filesystem::path& file, const PermissionDecisions& decisions);

// Deletes the folder's decisions file; says so on standard output when there was one.
void forget_permission_decisions(const std::filesystem::path& data_folder);

}  // namespace virel::win32
