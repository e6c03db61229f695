/*
 * Accepts connections on one background thread and handles them one after another: read the
 * request's head, send the fixed bytes, then end the connection as configured. The destructor
 * raises an atomic flag and joins the thread before it closes the listening socket.
 */
#include "scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace virel::e2e {

ScriptedServer::ScriptedServer(std::uint16_t port, std::string answer, Ending ending)
    : answer_(std::move(answer)), ending_(ending) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  // Lets a new server bind the port while connections of an earlier one linger in TIME_WAIT.
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0) {
    // Read before close, which may overwrite errno.
    const std::string why = std::strerror(errno);
    close(listener_);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + why);
  }
  // Started last, so the thread finds a listening socket and a failed bind leaves no thread to
  // join.
  thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer() {
  stopping_ = true;
  thread_.join();
  close(listener_);
}

void ScriptedServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 100 ms limit lets an idle loop notice the stop flag; a blocking accept could hold up the
    // destructor's join.
    if (poll(&waiting, 1, 100) <= 0) continue;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    ++connections_;
    answer(connection);
  }
}

void ScriptedServer::answer(int connection) const {
  // The request's head first, so that the client is reading when the answer comes.
  std::string request;
  char buffer[4096];
  // The whole request so far is searched, so a blank line split across two reads is still found.
  // Silence for 5 seconds, an error or the client's end stops the reading, and the answer is sent
  // regardless.
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd readable{connection, POLLIN, 0};
    if (poll(&readable, 1, 5000) <= 0) break;
    const ssize_t got = read(connection, buffer, sizeof buffer);
    if (got <= 0) break;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  for (std::size_t sent = 0; sent < answer_.size();) {
    // send may take only part of the bytes, so the loop goes on from the offset reached.
    // MSG_NOSIGNAL turns a vanished client into an error instead of a SIGPIPE that would end the
    // test program.
    const ssize_t wrote = send(connection, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) break;
    sent += static_cast<std::size_t>(wrote);
  }
  if (ending_ == Ending::reset) {
    // Closing with a zero linger time sends a reset instead of the orderly end.
    const linger abort{1, 0};
    setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  } else {
    shutdown(connection, SHUT_WR);
  }
  close(connection);
}

}  // namespace virel::e2e
