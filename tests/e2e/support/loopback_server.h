// An HTTP server on 127.0.0.1 (and on 127.0.0.2, as another site) that stands in for the remote web application in end-to-end tests.
//
// It serves pages the test registers, and collects reports: a page sends
//   fetch('/report/<name>', {method: 'POST', body: text})
// and the test waits for it with wait_for_report("<name>").
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace virel::e2e {

class LoopbackServer {
 public:
  explicit LoopbackServer(std::uint16_t port);  // throws if the port cannot be bound
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  void serve(const std::string& path, const std::string& content_type, const std::string& body);
  // Sends the first half of `body` of a response that promises all of it, then drops the connection.
  void serve_cut_off(const std::string& path, const std::string& content_type, const std::string& body);
  // Answers `path` with a 302 to `location`.
  void serve_redirect(const std::string& path, const std::string& location);
  // The first report of that name, or the `count`-th, once it has arrived; nothing at the deadline,
  // or as soon as `give_up_when`'s check holds.
  std::optional<std::string> wait_for_report(const std::string& name, std::chrono::milliseconds timeout,
                                             std::size_t count = 1);
  std::vector<std::string> reports(const std::string& name);
  void clear_reports(const std::string& name);  // before another client runs on the same pages
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The same server as another site.
  std::string other_origin() const { return "http://127.0.0.2:" + std::to_string(port_); }
  // A check that waits for reports make a few times a second (on the test's thread, before any).
  void give_up_when(std::function<bool()> check) { give_up_ = std::move(check); }

  // Called from the server thread.
  struct Page {
    std::string content_type;
    std::string body;
    bool cut_off = false;
    std::optional<std::string> redirect;
  };
  std::optional<Page> page(const std::string& path);
  void add_report(const std::string& name, std::string body);

 private:
  std::uint16_t port_;
  std::mutex mutex_;
  std::condition_variable reported_;
  std::map<std::string, Page> pages_;
  std::map<std::string, std::vector<std::string>> reports_;
  std::function<bool()> give_up_;
  struct Loop;
  Loop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace virel::e2e
