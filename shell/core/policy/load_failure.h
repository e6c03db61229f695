// What the client does when a window's page cannot be shown: the kinds of failure, the plain words
// that tell the person why, and when it tries again by itself.
//
// The backend reads the engine's error into a FailureKind; the window's PageRecovery
// (page_recovery.h) decides the rest with these.
//
//   LoadFailure failure{FailureKind::connection_refused};
//   failure_reason(failure, Language::chinese) == "服务器拒绝了连接。…"
//   retry_delay(FailureKind::connection_refused, 0) == std::chrono::seconds(2)
//   retry_delay(FailureKind::certificate, 0) == std::nullopt        // only the person retries
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace virel {

enum class FailureKind {
  offline,             // the computer has no network
  host_not_found,      // the server's name does not resolve
  connection_refused,  // nothing answers on the server's port
  connection_reset,    // the connection broke off, before or during the page
  timed_out,           // the server did not answer in time
  certificate,         // the server's TLS certificate is not trusted; never bypassed
  server_error,        // the server answered the start page with an HTTP 5xx status
  content_crashed,     // the page's content process ended again soon after a reload
  other,               // any other failure of the page's load
};

struct LoadFailure {
  FailureKind kind = FailureKind::other;
  int http_status = 0;  // for server_error
};

// The failure as the person sees it: a name that does not resolve, a server that does not answer,
// or an unknown failure, on a computer without a network, is the network's fault.
FailureKind seen_with_network(FailureKind kind, bool network_available);

enum class Language { chinese, english };

// The language of the client's own pages: the desktop's preferred languages, most preferred first
// (POSIX locale names such as "zh_CN.UTF-8", "en_US", "C", or BCP 47 tags such as "zh-CN" and
// "en-US"). The client speaks Chinese unless the person's first real language is another one.
Language page_language(std::span<const std::string> preferred);

// The headline, the reason in plain words and the button of the failure page.
std::string failure_headline(Language language);
std::string failure_reason(const LoadFailure& failure, Language language);
std::string retry_label(Language language);

// An HTTP status of a start page's document that the failure page replaces: a server error (5xx).
// The server's own page for 4xx statuses is the application's, and stays.
bool is_failed_status(int http_status);

// How long to wait before the `attempt`-th automatic retry (0 for the first) of a failure of this
// kind: 2 s, doubled each time, at most a minute. Nothing for failures that only a person's Retry
// (or the network coming back) tries again: a certificate does not become trusted by waiting.
std::optional<std::chrono::seconds> retry_delay(FailureKind kind, unsigned attempt);

}  // namespace virel
