#include "input_method.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace virel::e2e {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<ChildProcess> start(std::vector<std::string> argv, std::map<std::string, std::string> env,
                                    const std::filesystem::path& output) {
  std::filesystem::create_directories(output);
  return std::make_unique<ChildProcess>(ChildOptions{std::move(argv), std::move(env), {}, output.string()});
}

}  // namespace

InputMethod::InputMethod(const std::map<std::string, std::string>& env, const std::filesystem::path& folder)
    : env_(env) {
  if (!env_.contains("DBUS_SESSION_BUS_ADDRESS")) throw std::runtime_error("IBus needs the test's session bus");
  // The in-memory configuration: no settings service to start, nothing written.
  ibus_ = start({"/usr/bin/ibus-daemon", "--panel=disable", "--config=/usr/libexec/ibus-memconf", "--xim=false"}, env_,
                folder / "ibus");
  // The engine's first start takes a while; until then, selecting it does nothing (and the command
  // says little either way): the engine that IBus names is what counts.
  std::string said;
  for (auto deadline = std::chrono::steady_clock::now() + 30s;;) {
    run_command({"/usr/bin/ibus", "engine", "libpinyin"}, env_);
    run_command({"/usr/bin/ibus", "engine"}, env_, &said);
    if (said.starts_with("libpinyin")) break;
    if (!ibus_->running() || std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("IBus did not take the pinyin engine (scripts/install-deps installs ibus-libpinyin): " +
                               said + ibus_->standard_error());
    }
    std::this_thread::sleep_for(200ms);
  }
}

InputMethod::~InputMethod() {
  ibus_.reset();  // with its engine, in its process group
}

std::map<std::string, std::string> InputMethod::client_env() const {
  return {{"GTK_IM_MODULE", "ibus"}, {"DBUS_SESSION_BUS_ADDRESS", env_.at("DBUS_SESSION_BUS_ADDRESS")}};
}

}  // namespace virel::e2e
