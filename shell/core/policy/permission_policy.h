// Whether a page's permission request is granted, refused, or put to the person, and the words of
// the question. Pure functions, which a window's permission requests (permission_requests.h) apply
// to the remembered answers of its profile.
//
//   auto decision = decide_permission(*Url::parse("https://virel.tarvelin.cn/x"),
//                                     {SitePermission::camera, SitePermission::microphone}, remembered, assets);
//   decision.outcome == PermissionOutcome::ask;  decision.origin == "https://virel.tarvelin.cn"
//   permission_prompt(decision, Language::chinese).message
//     == "virel.tarvelin.cn 想要使用您的摄像头和麦克风"
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/assets/asset_origin.h"
#include "core/base/url.h"
#include "core/policy/load_failure.h"  // Language
#include "core/policy/permission_decisions.h"

namespace virel {

// https://w3c.github.io/webappsec-secure-contexts/#is-origin-trustworthy
// The origin under which an answer about `page` is remembered, for pages that may be granted
// anything: https, the asset origin, and loopback addresses (which the engine itself treats as
// secure contexts). Nothing for every other page: it is refused without asking.
std::optional<std::string> trustworthy_origin(const Url& page, const AssetOrigin& assets);

enum class PermissionOutcome { allow, deny, ask };

struct PermissionDecision {
  PermissionOutcome outcome = PermissionOutcome::deny;
  std::string origin;                 // for ask: where the answer is remembered
  std::vector<SitePermission> asked;  // for ask: the kinds the person is asked about
};

// One request of `kinds` together (a camera and a microphone for one call). Any remembered refusal
// refuses it; it is granted when every kind is remembered as allowed; otherwise the person is asked
// about the kinds not yet allowed. Sharing the screen is asked every time.
PermissionDecision decide_permission(const Url& page, std::span<const SitePermission> kinds,
                                     const PermissionDecisions& remembered, const AssetOrigin& assets);

// Whether a page may learn the names of the capture devices (enumerateDevices): when its origin was
// allowed the camera or the microphone. Never asked on its own.
bool may_list_capture_devices(const Url& page, const PermissionDecisions& remembered, const AssetOrigin& assets);

// Records the person's answer to an asked decision. Sharing the screen is not remembered. Whether
// that changed what is remembered: when it did not, the decisions file need not be written.
bool remember_answer(PermissionDecisions& remembered, const PermissionDecision& asked, PermissionAnswer answer);

struct PermissionPrompt {
  std::string title;
  std::string message;  // names the site and what it wants
  std::string allow;    // button labels, with a mnemonic
  std::string deny;
};

// The site is named by its host (with a port that is not the scheme's default); pages of other
// schemes, such as the asset origin, by their whole origin.
PermissionPrompt permission_prompt(const PermissionDecision& asked, Language language);

}  // namespace virel
