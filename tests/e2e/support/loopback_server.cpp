/*
 * Runs a libsoup server on its own thread and answers from two maps shared with the test's thread:
 * pages by path, and report bodies by name in order of arrival. One mutex guards both maps, and a
 * condition variable wakes a waiting test when a report is stored. Pages are looked up at each
 * request, so they can be added or replaced while the server runs. The constructor returns only
 * once both addresses listen; the destructor joins the thread before freeing what it used.
 */
#include "loopback_server.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <future>
#include <stdexcept>

namespace virel::e2e {

struct LoopbackServer::Loop {
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
};

namespace {

// Declares the whole length, writes half, and closes the connection once that half is written.
void cut_off(SoupServerMessage* message, const LoopbackServer::Page& page) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_set_content_type(headers, page.content_type.c_str(), nullptr);
  soup_message_headers_set_content_length(headers, static_cast<goffset>(page.body.size()));
  SoupMessageBody* body = soup_server_message_get_response_body(message);
  // For a body of 1001 bytes the header promises 1001 and 500 are appended, so the client sees the
  // connection end too early.
  soup_message_body_append(body, SOUP_MEMORY_COPY, page.body.data(), page.body.size() / 2);
  g_signal_connect(message, "wrote-chunk", G_CALLBACK(+[](SoupServerMessage* written, gpointer) {
                     // Stealing takes the connection away from the server, so this handler must
                     // both close the stream and drop its reference.
                     GIOStream* stream = soup_server_message_steal_connection(written);
                     g_io_stream_close(stream, nullptr, nullptr);
                     g_object_unref(stream);
                   }),
                   nullptr);
}

void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer user_data) {
  auto* server = static_cast<LoopbackServer*>(user_data);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  const std::string request_path = path;
  // The prefix is 8 characters long, so "/report/ready" stores its body under "ready". This test
  // comes before the page lookup, so a page registered under /report/ is never served.
  if (request_path.rfind("/report/", 0) == 0) {
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    GBytes* bytes = soup_message_body_flatten(body);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // An empty body can give a null pointer, from which a std::string must not be built, even with
    // size 0.
    server->add_report(request_path.substr(8), std::string(data != nullptr ? data : "", size));
    g_bytes_unref(bytes);
    soup_server_message_set_status(message, 204, nullptr);
    return;
  }
  const std::optional<LoopbackServer::Page> page = server->page(request_path);
  if (!page) {
    soup_server_message_set_status(message, 404, nullptr);
    return;
  }
  if (page->redirect) {
    soup_server_message_set_redirect(message, 302, page->redirect->c_str());
    return;
  }
  soup_server_message_set_status(message, 200, nullptr);
  if (page->cut_off) return cut_off(message, *page);
  // The page is a local copy that goes when this function returns, before the response is written,
  // so libsoup must copy the bytes.
  soup_server_message_set_response(message, page->content_type.c_str(), SOUP_MEMORY_COPY, page->body.data(),
                                   page->body.size());
}

}  // namespace

LoopbackServer::LoopbackServer(std::uint16_t port) : port_(port), loop_(new Loop) {
  std::promise<std::string> started;
  std::future<std::string> result = started.get_future();
  thread_ = std::thread([this, &started] {
    loop_->context = g_main_context_new();
    // libsoup attaches its sources to the thread's default context, so this must precede the
    // server's creation for requests to be handled on this thread.
    g_main_context_push_thread_default(loop_->context);
    SoupServer* server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server, nullptr, &handle, this, nullptr);
    GError* error = nullptr;
    // 127.0.0.2 too: another origin on the same server, for frames of another site.
    GInetAddress* other = g_inet_address_new_from_string("127.0.0.2");
    GSocketAddress* other_address = g_inet_socket_address_new(other, port_);
    if (!soup_server_listen_local(server, port_, SOUP_SERVER_LISTEN_IPV4_ONLY, &error) ||
        !soup_server_listen(server, other_address, static_cast<SoupServerListenOptions>(0), &error)) {
      started.set_value(std::string("cannot listen on 127.0.0.1 and 127.0.0.2:") + std::to_string(port_) + ": " +
                        error->message);
      g_error_free(error);
    } else {
      // The loop is created before the promise is set, so the destructor finds it in place once
      // the constructor has returned.
      loop_->loop = g_main_loop_new(loop_->context, FALSE);
      started.set_value("");
      g_main_loop_run(loop_->loop);
    }
    g_object_unref(server);
    g_object_unref(other_address);
    g_object_unref(other);
    g_main_context_pop_thread_default(loop_->context);
  });
  // Waiting here also keeps the promise, which the thread holds by reference, alive until its
  // value is set.
  const std::string failure = result.get();
  if (!failure.empty()) {
    // The destructor does not run when a constructor throws, so the thread is joined and the
    // context freed here. No main loop exists on this path.
    thread_.join();
    g_main_context_unref(loop_->context);
    delete loop_;
    throw std::runtime_error(failure);
  }
}

LoopbackServer::~LoopbackServer() {
  g_main_context_invoke(loop_->context, [](gpointer loop) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }, loop_->loop);
  // The thread still uses the loop and its context until it ends, so both are released only after
  // the join.
  thread_.join();
  g_main_loop_unref(loop_->loop);
  g_main_context_unref(loop_->context);
  delete loop_;
}

void LoopbackServer::serve(const std::string& path, const std::string& content_type, const std::string& body) {
  std::lock_guard lock(mutex_);
  pages_[path] = Page{content_type, body};
}

void LoopbackServer::serve_cut_off(const std::string& path, const std::string& content_type,
                                   const std::string& body) {
  std::lock_guard lock(mutex_);
  pages_[path] = Page{content_type, body, true};
}

void LoopbackServer::serve_redirect(const std::string& path, const std::string& location) {
  std::lock_guard lock(mutex_);
  pages_[path] = Page{"", "", false, location};
}

std::optional<LoopbackServer::Page> LoopbackServer::page(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto found = pages_.find(path);
  if (found == pages_.end()) return std::nullopt;
  // Returns a copy, so the server thread can use the page after the lock is gone, even if the test
  // replaces it meanwhile.
  return found->second;
}

void LoopbackServer::add_report(const std::string& name, std::string body) {
  {
    std::lock_guard lock(mutex_);
    reports_[name].push_back(std::move(body));
  }
  // Notified after the lock is released, so the woken test does not at once block on the mutex.
  reported_.notify_all();
}

void LoopbackServer::clear_reports(const std::string& name) {
  std::lock_guard lock(mutex_);
  reports_.erase(name);
}

std::optional<std::string> LoopbackServer::wait_for_report(const std::string& name, std::chrono::milliseconds timeout,
                                                           std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  while (reports_[name].size() < count) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    // Each wait is cut to 250 ms at most, so the give-up check runs even when no report arrives;
    // near the deadline only the remaining time is waited.
    reported_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(250)));
    if (give_up_ && reports_[name].size() < count) {
      // The check is the test's own code and may take time; unlocked, the server thread can still
      // store reports. One may arrive meanwhile, so the count is tested again before giving up.
      lock.unlock();
      const bool give_up = give_up_();
      lock.lock();
      if (give_up && reports_[name].size() < count) return std::nullopt;
    }
  }
  // Counting starts at one: a count of 2 returns index 1, the second report since the name was
  // last cleared.
  return reports_[name][count - 1];
}

std::vector<std::string> LoopbackServer::reports(const std::string& name) {
  std::lock_guard lock(mutex_);
  return reports_[name];
}

}  // namespace virel::e2e
