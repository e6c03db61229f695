#include "session_bus.h"

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace virel::e2e {
namespace {

constexpr const char* kDaemon = "/usr/bin/dbus-daemon";
constexpr const char* kAccessibilityLauncher = "/usr/libexec/at-spi-bus-launcher";
// The settings store that the toolkit writes its file chooser's settings to, as every desktop
// session has it; it keeps them under the bus's own home.
constexpr const char* kSettingsService = "/usr/libexec/dconf-service";
// The desktop portal, which the toolkit asks for the desktop's settings on Wayland.
constexpr const char* kDesktopPortal = "/usr/libexec/xdg-desktop-portal";

// The policy of the system's session bus (everyone may own and send anything), with one listening
// socket in `folder` and services only from `services`.
std::string configuration(const std::filesystem::path& folder, const std::filesystem::path& services) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:path=" + (folder / "bus").string() + "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <servicedir>" + services.string() + "</servicedir>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

}  // namespace

SessionBus::SessionBus(Accessibility accessibility) : accessibility_(accessibility) {
  if (!std::filesystem::exists(kDaemon)) {
    throw std::runtime_error(std::string(kDaemon) + " is missing (scripts/install-deps installs dbus-daemon)");
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "virel-e2e-bus-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder for the session bus");
  folder_ = pattern;
  const std::filesystem::path services = folder_ / "services";
  const std::filesystem::path runtime = folder_ / "runtime";
  std::filesystem::create_directories(services);
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  if (accessibility_ == Accessibility::on_request) {
    if (!std::filesystem::exists(kAccessibilityLauncher)) {
      throw std::runtime_error(std::string(kAccessibilityLauncher) +
                               " is missing (scripts/install-deps installs at-spi2-core)");
    }
    std::ofstream(services / "org.a11y.Bus.service")
        << "[D-BUS Service]\nName=org.a11y.Bus\nExec=" << kAccessibilityLauncher << "\n";
  }
  if (std::filesystem::exists(kSettingsService)) {
    std::ofstream(services / "ca.desrt.dconf.service")
        << "[D-BUS Service]\nName=ca.desrt.dconf\nExec=" << kSettingsService << "\n";
  }
  if (std::filesystem::exists(kDesktopPortal)) {
    std::ofstream(services / "org.freedesktop.portal.Desktop.service")
        << "[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=" << kDesktopPortal << "\n";
  }
  const std::filesystem::path config = folder_ / "bus.conf";
  std::ofstream(config) << configuration(folder_, services);

  // Activated services inherit this environment: no display, and a home and runtime folder of
  // the bus's own, where the accessibility launcher puts its socket.
  daemon_ = std::make_unique<ChildProcess>(ChildOptions{
      {kDaemon, "--config-file=" + config.string(), "--nofork", "--nopidfile", "--print-address"},
      {{"HOME", folder_.string()}, {"XDG_RUNTIME_DIR", runtime.string()}, {"PATH", "/usr/bin:/bin"}},
      {},
      folder_.string()});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (true) {
    const std::string printed = daemon_->standard_output();
    if (const auto end = printed.find('\n'); end != std::string::npos) {
      address_ = printed.substr(0, end);
      break;
    }
    if (!daemon_->running() || std::chrono::steady_clock::now() > deadline) {
      const std::string error = daemon_->standard_error();
      daemon_.reset();
      std::filesystem::remove_all(folder_);
      throw std::runtime_error("the test's session bus did not start: " + error);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

SessionBus::~SessionBus() {
  daemon_.reset();  // its process group: the daemon and every service it activated
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void SessionBus::add_to(std::map<std::string, std::string>& env) const {
  env["DBUS_SESSION_BUS_ADDRESS"] = address_;
  if (accessibility_ == Accessibility::off) {
    env["NO_AT_BRIDGE"] = "1";
  } else {
    env.erase("NO_AT_BRIDGE");
  }
}

}  // namespace virel::e2e
