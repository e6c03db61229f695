// A private D-Bus session bus for the programs of one test, ended with it.
//
// A client without a session bus looks for one (GLib and libdbus autolaunch one where dbus-launch
// is installed, and publish it on the X display) and for an accessibility bus (the launcher
// publishes its address as the AT_SPI_BUS property of the display's root window), so that without
// a bus of its own a client reaches what an earlier test on the same display left behind. Here the
// bus activates nothing but what it is asked for: by default no service at all, and the toolkit's
// accessibility bridge is told not to look for a bus (NO_AT_BRIDGE); with the accessibility bus, the
// system's launcher, activated on request, without the display, so that it publishes nothing there.
// Programs that a test runs on the bus (an input method, an accessibility client) take its
// environment too.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "child_process.h"

namespace virel::e2e {

enum class Accessibility { off, on_request };

class SessionBus {
 public:
  // Starts the bus daemon and waits until it listens; throws std::runtime_error naming what is
  // missing if it cannot (scripts/install-deps installs dbus-daemon and at-spi2-core).
  explicit SessionBus(Accessibility accessibility = Accessibility::off);
  // Ends the daemon with everything it started (the accessibility launcher, its bus and registry).
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  const std::string& address() const { return address_; }
  pid_t pid() const { return daemon_->pid(); }
  // Adds what a program on this bus needs to its environment.
  void add_to(std::map<std::string, std::string>& env) const;

 private:
  Accessibility accessibility_;
  std::filesystem::path folder_;  // the configuration, the socket, and the services' home
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
};

}  // namespace virel::e2e
