// One client per person: a launch for a profile that a running client already holds hands over to
// it, which brings its window to the front, and ends without opening a window or touching the
// profile. The engine cannot share a profile between two processes, and two copies of a live lesson
// (two audio streams, a camera the second cannot get) help nobody.
//
// The platform finds the running client (ShellPlatform::claim_instance); this is what the two say to
// each other, as text, and the name under which the running one is found.
//
//   instance_name("/home/ada/.local/share/cn.tarvelin.virel") == "cn.tarvelin.virel-3f9a0c1d2e4b5a67"
//   instance_request_text({.forget_permissions = true}) == "activate\nforget-permissions\n"
#pragma once

#include <string>
#include <string_view>

#include "core/base/result.h"

namespace virel {

// What a later launch asks of the running client.
struct InstanceRequest {
  bool forget_permissions = false;  // the launch was given --forget-permissions
  std::string startup_id;           // the desktop's startup-notification id, which lets a window take focus
};

// What the running client answers.
struct InstanceReply {
  bool forgot = false;  // it dropped the remembered answers to permission requests
};

// The longest request or reply either side reads: a peer cannot make the other hold more.
inline constexpr std::size_t kInstanceMessageLimit = 512;

std::string instance_request_text(const InstanceRequest& request);
// Unknown lines are skipped (a newer client may say more); a startup id that is not a plain token is
// dropped. An error for what is not a request at all.
Result<InstanceRequest> parse_instance_request(std::string_view text);

std::string instance_reply_text(const InstanceReply& reply);
Result<InstanceReply> parse_instance_reply(std::string_view text);

// The name of the profile's running client: the identifier (cut to 64 characters) and a hash of
// the profile's folder (or of the identifier where there is no folder), short enough for any socket
// or object name, and the same for every launch of the profile.
std::string instance_name(std::string_view identifier, std::string_view profile);

}  // namespace virel
