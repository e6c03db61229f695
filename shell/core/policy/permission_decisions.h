// The person's remembered answers to permission requests: per origin and kind of permission, allow
// or deny. The core keeps them in a small file in the web engine's data folder (permission_store.h);
// this is the file's content as a value, read and written by pure functions.
//
//   PermissionDecisions decisions;
//   decisions.remember("https://virel.tarvelin.cn", SitePermission::camera, PermissionAnswer::allow);
//   auto text = decisions.serialize();   // {"version":1,"origins":{"https://virel.tarvelin.cn":{"camera":"allow"}}}
//   PermissionDecisions::parse(text)->find("https://virel.tarvelin.cn", SitePermission::camera) == allow
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/result.h"

namespace virel {

// What a page may ask for. The names are the file's.
enum class SitePermission {
  camera,          // "camera"
  microphone,      // "microphone"
  screen,          // "screen": sharing the screen or a window (never remembered)
  notifications,   // "notifications"
  geolocation,     // "geolocation"
  pointer_lock,    // "pointer-lock"
  media_keys,      // "media-keys": a key system for protected media
  storage_access,  // "storage-access": its cookies while embedded in another site
  clipboard,       // "clipboard": reading the clipboard
};

std::string_view permission_kind_name(SitePermission kind);
std::optional<SitePermission> permission_kind_named(std::string_view name);

enum class PermissionAnswer { allow, deny };

class PermissionDecisions {
 public:
  std::optional<PermissionAnswer> find(std::string_view origin, SitePermission kind) const;
  // Whether that changed what is remembered.
  bool remember(const std::string& origin, SitePermission kind, PermissionAnswer answer);
  bool empty() const { return answers_.empty(); }

  // The file's text. Kinds this client does not know (written by a newer one) are skipped; anything
  // else that is not the shape serialize() writes is an error, and the caller sets the file aside.
  static Result<PermissionDecisions> parse(std::string_view text);
  std::string serialize() const;

 private:
  std::map<std::pair<std::string, SitePermission>, PermissionAnswer> answers_;
};

}  // namespace virel
