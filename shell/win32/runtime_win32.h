// Whether a WebView2 runtime is available to this process, and which version.
//
// With a fixed runtime (a folder shipped beside the executable) only that folder counts. Otherwise
// the installed runtime's registration, as its maker documents it for detecting an installed
// runtime: the "pv" value of the runtime's client key, machine-wide in both registry views, then
// for the current user. An empty version or "0.0.0.0" counts as none (an uninstalled runtime
// leaves that behind).
//
//   std::optional<std::string> version = installed_runtime_version();   // "120.0.2210.91"
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace virel::win32 {

// The runtime's client key under SOFTWARE\Microsoft\EdgeUpdate\Clients.
inline constexpr const wchar_t* kRuntimeClientKey =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::optional<std::string> installed_runtime_version();

// The version of the runtime in `folder` (its msedgewebview2.exe's file version), or none.
std::optional<std::string> fixed_runtime_version(const std::filesystem::path& folder);

}  // namespace virel::win32
