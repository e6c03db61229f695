// The desktop session's message bus, as every desktop session has one (the toolkit's and the
// engine's accessibility bus is found through it, and the engine's sandbox proxies that bus into
// the web process): Debian's dbus-daemon with the standard session configuration, so that it
// starts the desktop's services on demand as a session does.
#pragma once

#include <filesystem>
#include <string>

#include "desktop_service.h"

namespace virel::e2e {

class SessionBus {
 public:
  // Up once made: listening on a socket in a folder of its own, which goes with it.
  explicit SessionBus(const std::string& x_display);
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  const std::string& address() const { return address_; }  // DBUS_SESSION_BUS_ADDRESS

 private:
  std::filesystem::path folder_;
  std::string address_;
  std::unique_ptr<DesktopService> daemon_;
};

}  // namespace virel::e2e
