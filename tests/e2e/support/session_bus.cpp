#include "session_bus.h"

#include <stdlib.h>

#include <system_error>

namespace virel::e2e {

SessionBus::SessionBus(const std::string& x_display) {
  std::string pattern = (std::filesystem::temp_directory_path() / "virel-bus-XXXXXX").string();
  folder_ = mkdtemp(pattern.data());
  const std::filesystem::path socket = folder_ / "bus";
  address_ = "unix:path=" + socket.string();
  ChildOptions options{{"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address_},
                       {{"DISPLAY", x_display}, {"HOME", folder_.string()}, {"PATH", "/usr/bin:/bin"}},
                       {},
                       (folder_ / "output").string()};
  daemon_ = std::make_unique<DesktopService>("dbus-daemon", std::move(options),
                                             [socket] { return std::filesystem::exists(socket); });
}

SessionBus::~SessionBus() {
  daemon_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace virel::e2e
