/*
 * Writes and reads the short texts that one launch of the client exchanges with another, and
 * derives an instance's name. A message is a run of newline-ended lines whose first line says what
 * it is. Writers and parsers share the constants below, and a parser passes over later lines it
 * does not know.
 */
#include "core/startup/instance.h"

#include <cstdio>

#include "core/base/siphash.h"

namespace virel {
namespace {

constexpr std::string_view kActivate = "activate";
constexpr std::string_view kForget = "forget-permissions";
constexpr std::string_view kStartupId = "startup-id=";
constexpr std::string_view kDone = "done";
constexpr std::string_view kForgot = "forgot";

// A startup id as desktops make them ("gnome-shell/virel/1234-0-host_TIME5678"): printable ASCII
// without spaces, of a sane length.
bool plain_token(std::string_view text) {
  if (text.empty() || text.size() > 200) return false;
  for (const char c : text) {
    // Bytes above 127 fail either way: negative where char is signed, above '~' where it is not.
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

// Calls `line` for each line of `text`; false when the text is not lines (too long, a NUL, no end).
template <typename Line>
bool each_line(std::string_view text, Line line) {
  if (text.size() > kInstanceMessageLimit || text.find('\0') != std::string_view::npos) return false;
  // A message cut off in mid-line is refused here, and find() below is sure to hit.
  if (text.empty() || text.back() != '\n') return false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    line(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return true;
}

}  // namespace

std::string instance_request_text(const InstanceRequest& request) {
  std::string text = std::string(kActivate) + "\n";
  if (request.forget_permissions) text += std::string(kForget) + "\n";
  // A line break in the id would start a line of its own, so an unfit id is left out and the
  // request still goes.
  if (plain_token(request.startup_id)) text += std::string(kStartupId) + request.startup_id + "\n";
  return text;
}

Result<InstanceRequest> parse_instance_request(std::string_view text) {
  InstanceRequest request;
  bool first = true;
  bool activate = false;
  const bool lines = each_line(text, [&](std::string_view line) {
    // Only the first line counts: "forget-permissions\nactivate\n" is refused.
    if (first) activate = line == kActivate;
    first = false;
    if (line == kForget) request.forget_permissions = true;
    // An unfit id is skipped without failing the request; of several good ones the last wins.
    if (line.starts_with(kStartupId) && plain_token(line.substr(kStartupId.size()))) {
      request.startup_id = std::string(line.substr(kStartupId.size()));
    }
  });
  if (!lines || !activate) return Error{"not a request of another launch of the client"};
  return request;
}

std::string instance_reply_text(const InstanceReply& reply) {
  return std::string(kDone) + "\n" + (reply.forgot ? std::string(kForgot) + "\n" : std::string());
}

Result<InstanceReply> parse_instance_reply(std::string_view text) {
  InstanceReply reply;
  bool first = true;
  bool done = false;
  const bool lines = each_line(text, [&](std::string_view line) {
    if (first) done = line == kDone;
    first = false;
    if (line == kForgot) reply.forgot = true;
  });
  if (!lines || !done) return Error{"the running client did not answer"};
  return reply;
}

std::string instance_name(std::string_view identifier, std::string_view profile) {
  // The key is fixed so that every launch derives the same name from the same profile.
  const SipHash128 hash = siphash13_128(0x7669'7265'6c2d'6f6e, 0x652d'636c'6965'6e74, profile);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash.h1));
  std::string name;
  // Replacement goes byte by byte, so a three-byte UTF-8 letter becomes "___". The whole name is
  // at most 64 + 1 + 16 = 81 characters.
  for (const char c : identifier.substr(0, 64)) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    name += safe ? c : '_';
  }
  return name + "-" + hex;
}

}  // namespace virel
