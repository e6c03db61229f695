#include "gtk/instance_gtk.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gio/gunixsocketaddress.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <thread>

namespace virel::gtk {
namespace {

// How long a later launch waits for the running client: long enough for one that is still starting
// (it holds the lock before it listens) or busy with a page.
constexpr std::chrono::seconds kAnswerWait{10};

std::string runtime_folder() {
  const char* folder = g_getenv("XDG_RUNTIME_DIR");
  if (folder != nullptr && *folder == '/') return folder;
  // Without one (a bare session), the user's cache folder, which GLib offers in its place.
  return g_get_user_cache_dir();
}

// The socket's address: its path when it fits, else an abstract name (checked by the peer's
// credentials like the path, which its folder's permissions protect too).
sockaddr_un socket_address(const std::string& path, const std::string& name, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  } else {
    const std::string abstract = name + "-" + std::to_string(getuid());
    const std::size_t size = std::min(abstract.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, abstract.data(), size);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
  }
  return address;
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The later launch's side: the request to the running client, and its reply.
Result<InstanceReply> hand_over(const sockaddr_un& address, socklen_t length, const InstanceRequest& request) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  for (;;) {
    Fd fd{socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (fd.get() < 0) return Error{std::strerror(errno)};
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
      // The running client may still be starting: it listens only after it holds the lock.
      if ((errno == ENOENT || errno == ECONNREFUSED) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      return Error{std::string("cannot reach it: ") + std::strerror(errno)};
    }
    if (!same_user(fd.get())) return Error{"its socket belongs to another user"};
    const std::string text = instance_request_text(request);
    if (send(fd.get(), text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()) ||
        shutdown(fd.get(), SHUT_WR) != 0) {
      return Error{std::string("cannot write to it: ") + std::strerror(errno)};
    }
    std::string reply;
    char buffer[kInstanceMessageLimit + 1];
    while (reply.size() <= kInstanceMessageLimit) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd readable{fd.get(), POLLIN, 0};
      if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
        return Error{"it did not answer within " + std::to_string(kAnswerWait.count()) + " seconds"};
      }
      const ssize_t got = read(fd.get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      reply.append(buffer, static_cast<std::size_t>(got));
    }
    return parse_instance_reply(reply);
  }
}

// One later launch's connection, read to its end without holding the loop.
struct Incoming {
  GObjectPtr<GSocketConnection> connection;
  InstanceRequested* requested;
  std::string text;
  char buffer[kInstanceMessageLimit + 1];
};

void read_more(Incoming* incoming);

void on_read(GObject* stream, GAsyncResult* result, gpointer data) {
  auto* incoming = static_cast<Incoming*>(data);
  const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
  if (got > 0 && incoming->text.size() + static_cast<std::size_t>(got) <= kInstanceMessageLimit) {
    incoming->text.append(incoming->buffer, static_cast<std::size_t>(got));
    return read_more(incoming);
  }
  if (got == 0) {
    if (auto request = parse_instance_request(incoming->text)) {
      const std::string reply = instance_reply_text((*incoming->requested)(*request));
      GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(incoming->connection.get()));
      // A few bytes into the socket's buffer, which the waiting launch reads.
      g_output_stream_write_all(out, reply.data(), reply.size(), nullptr, nullptr, nullptr);
    }
  }
  g_io_stream_close(G_IO_STREAM(incoming->connection.get()), nullptr, nullptr);
  delete incoming;
}

void read_more(Incoming* incoming) {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(incoming->connection.get()));
  g_input_stream_read_async(in, incoming->buffer, sizeof incoming->buffer, G_PRIORITY_DEFAULT, nullptr, &on_read,
                            incoming);
}

}  // namespace

ProfileInstance::~ProfileInstance() {
  if (service_) g_socket_service_stop(service_.get());
  if (!socket_path_.empty()) unlink(socket_path_.c_str());
  if (lock_ >= 0) close(lock_);
}

Result<std::optional<InstanceReply>> ProfileInstance::claim(const std::string& name, InstanceRequest request,
                                                            InstanceRequested requested) {
  const std::string folder = runtime_folder();
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    return Error{"cannot create " + folder + ": " + std::strerror(errno)};
  }
  const std::string lock_path = folder + "/" + name + ".lock";
  const std::string socket_path = folder + "/" + name + ".socket";
  const int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return Error{"cannot open " + lock_path + ": " + std::strerror(errno)};
  if (flock(lock, LOCK_EX | LOCK_NB) == 0) {
    lock_ = lock;
    requested_ = std::move(requested);
    if (auto listening = listen(socket_path, name); !listening) {
      // The profile is this process's all the same: later launches wait for it, then say so.
      std::fprintf(stderr, "virel: later launches cannot reach this client: %s\n", listening.error().message.c_str());
    }
    return std::optional<InstanceReply>();
  }
  const int error = errno;
  close(lock);
  if (error != EWOULDBLOCK) return Error{"cannot lock " + lock_path + ": " + std::strerror(error)};
  if (const char* id = g_getenv("DESKTOP_STARTUP_ID"); id != nullptr) request.startup_id = id;
  socklen_t length = 0;
  const sockaddr_un address = socket_address(socket_path, name, length);
  auto reply = hand_over(address, length, request);
  if (!reply) return reply.error();
  return std::optional<InstanceReply>(*reply);
}

Result<void> ProfileInstance::listen(const std::string& socket_path, const std::string& name) {
  socklen_t length = 0;
  const sockaddr_un address = socket_address(socket_path, name, length);
  const bool abstract = address.sun_path[0] == '\0';
  // This process holds the lock: a socket left by one that ended is stale.
  if (!abstract) unlink(socket_path.c_str());
  GErrorPtr error;
  GObjectPtr<GSocketAddress> socket_address{g_socket_address_new_from_native(const_cast<sockaddr_un*>(&address), length)};
  service_.reset(g_socket_service_new());
  const mode_t mask = umask(0177);  // the socket file is the user's alone
  const gboolean added = g_socket_listener_add_address(G_SOCKET_LISTENER(service_.get()), socket_address.get(),
                                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                                       nullptr, error.out());
  umask(mask);
  if (!added) {
    service_.reset();
    return Error{error.message()};
  }
  if (!abstract) socket_path_ = socket_path;
  g_signal_connect(service_.get(), "incoming", G_CALLBACK(&ProfileInstance::on_incoming), this);
  g_socket_service_start(service_.get());
  return {};
}

gboolean ProfileInstance::on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
  auto* instance = static_cast<ProfileInstance*>(self);
  if (!same_user(g_socket_get_fd(g_socket_connection_get_socket(connection)))) return FALSE;
  auto* incoming = new Incoming{GObjectPtr<GSocketConnection>(G_SOCKET_CONNECTION(g_object_ref(connection))),
                                &instance->requested_, {}, {}};
  read_more(incoming);
  return TRUE;
}

}  // namespace virel::gtk
