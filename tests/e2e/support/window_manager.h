// A window manager on the test's virtual display, as users run the client: Openbox from Debian,
// with its default configuration.
#pragma once

#include <filesystem>
#include <string>

#include "desktop_service.h"

namespace virel::e2e {

// Up once it returns (it owns the screen's manager selection); `home` holds its settings and output.
DesktopService start_window_manager(const std::string& display, const std::filesystem::path& home);

}  // namespace virel::e2e
