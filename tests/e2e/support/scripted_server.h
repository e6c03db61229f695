// A TCP server on 127.0.0.1 that answers every connection with the same bytes, written as they
// are, and then closes it, cleanly or with a reset: for answers that a well-behaved HTTP server
// never gives, such as a page cut off in the middle.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace virel::e2e {

enum class Ending { close, reset };

class ScriptedServer {
 public:
  ScriptedServer(std::uint16_t port, std::string answer, Ending ending);  // throws if the port cannot be bound
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int connections() const { return connections_; }

 private:
  void serve();
  void answer(int connection) const;

  int listener_ = -1;
  std::string answer_;
  Ending ending_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace virel::e2e
