/*
 * Keeps the answers in one map keyed by origin and kind, and turns it into JSON text and back.
 * parse() checks the text from the outside in and enters answers through remember(); serialize()
 * walks the map in key order and groups it by origin again. A failed parse gives an error and no
 * partial decisions.
 */
#include "core/policy/permission_decisions.h"

#include <array>
#include <iterator>
#include <utility>

#include "core/base/json.h"
#include "core/base/text.h"

namespace virel {
namespace {

constexpr int kVersion = 1;

// Read in both directions, so a kind needs one row here: without it, serialize() would write
// "unknown", which parse() skips.
constexpr std::array<std::pair<SitePermission, std::string_view>, 9> kKindNames{{
    {SitePermission::camera, "camera"},
    {SitePermission::microphone, "microphone"},
    {SitePermission::screen, "screen"},
    {SitePermission::notifications, "notifications"},
    {SitePermission::geolocation, "geolocation"},
    {SitePermission::pointer_lock, "pointer-lock"},
    {SitePermission::media_keys, "media-keys"},
    {SitePermission::storage_access, "storage-access"},
    {SitePermission::clipboard, "clipboard"},
}};

Result<PermissionAnswer> answer_named(const Json& value) {
  const std::string* text = value.as_string();
  if (text != nullptr && *text == "allow") return PermissionAnswer::allow;
  if (text != nullptr && *text == "deny") return PermissionAnswer::deny;
  return Error{"an answer is neither \"allow\" nor \"deny\""};
}

}  // namespace

std::string_view permission_kind_name(SitePermission kind) {
  for (const auto& [known, name] : kKindNames) {
    if (known == kind) return name;
  }
  return "unknown";
}

std::optional<SitePermission> permission_kind_named(std::string_view name) {
  for (const auto& [kind, known] : kKindNames) {
    if (known == name) return kind;
  }
  return std::nullopt;
}

std::optional<PermissionAnswer> PermissionDecisions::find(std::string_view origin, SitePermission kind) const {
  const auto found = answers_.find({std::string(origin), kind});
  if (found == answers_.end()) return std::nullopt;
  return found->second;
}

bool PermissionDecisions::remember(const std::string& origin, SitePermission kind, PermissionAnswer answer) {
  const auto [at, added] = answers_.try_emplace({origin, kind}, answer);
  if (added) return true;
  // The entry existed and try_emplace left it alone. exchange() stores the new answer and yields
  // the old: allow then deny returns true, a second deny false.
  return std::exchange(at->second, answer) != answer;
}

Result<PermissionDecisions> PermissionDecisions::parse(std::string_view text) {
  auto json = Json::parse(text);
  if (!json) return Error{"not JSON: " + json.error().message};
  const Json* version = json->find("version");
  // A missing version, a string "1" and the number 2 all end here.
  if (version == nullptr || version->as_number() == nullptr || *version->as_number() != kVersion) {
    return Error{"not version 1 of the decisions file"};
  }
  const Json* origins = json->find("origins");
  if (origins == nullptr || origins->as_object() == nullptr) return Error{"no \"origins\" object"};
  PermissionDecisions decisions;
  for (const JsonMember& origin : *origins->as_object()) {
    if (origin.name.empty() || !is_utf8(origin.name)) return Error{"an origin is empty"};
    if (origin.value.as_object() == nullptr) return Error{"the answers of " + origin.name + " are not an object"};
    for (const JsonMember& entry : *origin.value.as_object()) {
      // The answer is checked before the kind: an unknown kind with "allow" is skipped, but one
      // with "ask" fails the whole text.
      auto answer = answer_named(entry.value);
      if (!answer) return Error{answer.error().message + " (" + origin.name + ")"};
      if (auto kind = permission_kind_named(entry.name)) decisions.remember(origin.name, *kind, *answer);
    }
  }
  return decisions;
}

std::string PermissionDecisions::serialize() const {
  // The map is ordered by origin, so each origin's answers are adjacent.
  Json::Object origins;
  Json::Object answers;
  for (auto at = answers_.begin(); at != answers_.end(); ++at) {
    answers.push_back({std::string(permission_kind_name(at->first.second)),
                       at->second == PermissionAnswer::allow ? "allow" : "deny"});
    // The last entry of an origin is known by looking ahead: the map ends, or the next key names
    // another origin. Then the collected answers move into that origin's object, and clear() makes
    // the moved-from list usable for the next one.
    const auto next = std::next(at);
    if (next == answers_.end() || next->first.first != at->first.first) {
      origins.push_back({at->first.first, std::move(answers)});
      answers.clear();
    }
  }
  return Json(Json::Object{{"version", kVersion}, {"origins", std::move(origins)}}).serialize() + "\n";
}

}  // namespace virel
