/*
 * Decides how a failed page load is explained and when it is tried again. PageRecovery passes an
 * engine's error through seen_with_network(), has the result worded for the failure page, and asks
 * retry_delay() whether to start a timer. The wording and the delays are separate switches over
 * the same FailureKind, so a change to one has to be checked against the other. The functions keep
 * no state; the attempt count belongs to the caller.
 */
#include "core/policy/load_failure.h"

#include <algorithm>

namespace virel {

FailureKind seen_with_network(FailureKind kind, bool network_available) {
  // These kinds can be mere symptoms of a missing network. The others, such as a refused
  // connection or a bad certificate, keep their own explanation even when no network is reported.
  const bool network_bound =
      kind == FailureKind::host_not_found || kind == FailureKind::timed_out || kind == FailureKind::other;
  return network_bound && !network_available ? FailureKind::offline : kind;
}

Language page_language(std::span<const std::string> preferred) {
  for (const std::string& name : preferred) {
    // "C" and "POSIX" name no language; they say nothing about the person.
    if (name.empty() || name == "C" || name.starts_with("C.") || name == "POSIX") continue;
    // Cuts at the first separator of either notation: "zh_CN.UTF-8" and "zh-CN" both give "zh". A
    // bare "zh" has no separator, and substr() then keeps the whole name.
    const std::string_view language = std::string_view(name).substr(0, name.find_first_of("_.@-"));
    // The first name that counts settles it, so "en_US" followed by "zh_CN" gives English.
    return language == "zh" ? Language::chinese : Language::english;
  }
  // Reached when the list is empty or holds nothing but skipped names.
  return Language::chinese;
}

namespace {

struct Words {
  const char* chinese;
  const char* english;
};

std::string in(Language language, Words words) { return language == Language::chinese ? words.chinese : words.english; }

}  // namespace

std::string failure_reason(const LoadFailure& failure, Language language) {
  // Texts that promise an automatic retry must belong to kinds for which retry_delay() returns a
  // delay; certificate and content_crashed get none, and their texts promise none.
  switch (failure.kind) {
    case FailureKind::offline:
      return in(language, {"这台电脑没有连接网络。请检查网线或无线网络，网络恢复后会自动重新连接。",
                           "This computer is not connected to a network. Check the cable or Wi-Fi; the client "
                           "reconnects by itself once the network is back."});
    case FailureKind::host_not_found:
      return in(language, {"找不到课堂服务器的地址。请检查网络连接，或稍后再试。",
                           "The classroom server's address could not be found. Check the network connection, or "
                           "try again later."});
    case FailureKind::connection_refused:
      return in(language, {"课堂服务器拒绝了连接，可能暂时没有运行。稍后会自动重试。",
                           "The classroom server refused the connection; it may not be running right now. The "
                           "client tries again by itself."});
    case FailureKind::connection_reset:
      return in(language, {"与课堂服务器的连接意外中断。稍后会自动重试。",
                           "The connection to the classroom server broke off. The client tries again by itself."});
    case FailureKind::timed_out:
      return in(language, {"课堂服务器长时间没有响应。稍后会自动重试。",
                           "The classroom server did not answer in time. The client tries again by itself."});
    case FailureKind::certificate:
      return in(language, {"课堂服务器的安全证书不受信任，连接已被阻止以保护你的数据。请联系学校的网络管理员。",
                           "The classroom server's security certificate is not trusted, so the connection was "
                           "blocked to protect your data. Please contact your school's network administrator."});
    case FailureKind::server_error: {
      // The one kind that reads `http_status`; its text is joined at run time, so it cannot come
      // from a pair of literals through in().
      const std::string status = std::to_string(failure.http_status);
      return language == Language::chinese
                 ? "课堂服务器暂时出现故障（HTTP " + status + "）。稍后会自动重试。"
                 : "The classroom server has a problem right now (HTTP " + status + "). The client tries again "
                   "by itself.";
    }
    case FailureKind::content_crashed:
      return in(language, {"页面多次意外停止运行。", "The page stopped working several times in a row."});
    case FailureKind::other:
      break;
  }
  return in(language, {"页面未能打开。", "The page could not be opened."});
}

std::string failure_headline(Language language) {
  return in(language, {"无法连接 Virel 智慧课堂", "Cannot connect to Virel 智慧课堂"});
}

std::string retry_label(Language language) { return in(language, {"重试", "Retry"}); }

bool is_failed_status(int http_status) { return http_status >= 500 && http_status <= 599; }

std::optional<std::chrono::seconds> retry_delay(FailureKind kind, unsigned attempt) {
  // With no delay PageRecovery::show_failure() starts no timer, and the page stays until the
  // person retries or the network comes back.
  if (kind == FailureKind::certificate || kind == FailureKind::content_crashed) return std::nullopt;
  constexpr std::chrono::seconds kFirst{2};
  // Attempts 0 to 4 wait 2, 4, 8, 16 and 32 s; from attempt 5 on the 64 s are cut to 60.
  constexpr std::chrono::seconds kLongest{60};
  // 2 s << 5 is 64 s, already past the longest wait; larger shifts would only overflow.
  return std::min(kLongest, kFirst * (1 << std::min(attempt, 5u)));
}

}  // namespace virel
