// A window's permission requests: the camera, the microphone, the screen, notifications, the
// location and the engine's other kinds, as the backend reads them from its engine, decided by the
// permission policy (permission_policy.h) against the answers of the window's profile
// (permission_store.h) and, where the policy leaves them open, put to the person through the
// window's native question. Each request is settled exactly once, through the callback that came
// with it.
//
// One question at a time: a request that must be asked while another is open waits behind it, at
// most kMaxWaiting of them, and the rest are refused at once; each waiting request is decided again
// when the open one is answered, since that answer may have settled it. A question closed without
// an answer refuses its request and remembers nothing; so does the window closing, for what it
// asked and what waited. Sharing the screen is asked every time and never remembered. The names of
// the capture devices are given where the camera or the microphone was allowed, and never asked.
//
// Everything is judged by the origin of who asks, which the question names. An engine that names
// the requesting frame gives that; one that names only the top page says whether that is sound
// (Asker::named: only the top page, frames of its origin and frames it delegated the feature to can
// ask) or not (Asker::unknown: any frame in it may have): then no remembered answer is used and
// none is made, and a query gets "prompt", so that a frame never learns the top page's answers.
//
//   PermissionRequests requests(window, store, assets, Language::english);
//   requests.request({.address = "https://virel.tarvelin.cn/lesson", .kinds = {SitePermission::camera}},
//                    [request](bool allowed) { allowed ? allow(request) : deny(request); });
//   requests.query("https://virel.tarvelin.cn", Asker::named, SitePermission::camera)  // granted, denied, prompt
//   requests.closed();  // the window went: what it asked and what waits is refused
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/assets/asset_origin.h"
#include "core/policy/load_failure.h"  // Language
#include "core/policy/permission_policy.h"
#include "core/policy/permission_store.h"
#include "core/policy/window_primitives.h"

namespace virel {

// Whether the address the engine gives for a request speaks for whoever asked.
enum class Asker {
  // The requesting frame's own address or origin; or the top page's, where the engine lets only the
  // top page, frames of its origin and frames it delegated the feature to ask.
  named,
  // The top page's, though any frame in it may have asked.
  unknown,
};

struct PermissionRequest {
  std::string address;  // of who asks, an address or an origin, as the engine names it
  Asker asker = Asker::named;
  std::vector<SitePermission> kinds;  // asked together, as a camera and a microphone for one call
  bool device_names = false;          // enumerateDevices: instead of kinds, never asked
};

// The request's end: whether it was granted. Runs once, never inside request() for a request that
// waits or is asked.
using PermissionSettled = std::function<void(bool allowed)>;

// What navigator.permissions.query() tells the page.
enum class PermissionState { granted, denied, prompt };

class PermissionRequests {
 public:
  static constexpr std::size_t kMaxWaiting = 4;

  PermissionRequests(WindowPrimitives& window, PermissionStore& store, AssetOrigin assets, Language language);
  // As closed(): nothing is left unsettled.
  ~PermissionRequests();
  PermissionRequests(const PermissionRequests&) = delete;
  PermissionRequests& operator=(const PermissionRequests&) = delete;

  void request(PermissionRequest request, PermissionSettled settled);
  // What a request of `kind` from `address` would come to now, without asking.
  PermissionState query(const std::string& address, Asker asker, SitePermission kind);
  // The window is gone: the open question is withdrawn, what it asked and what waits is refused, and
  // every later request is refused at once.
  void closed();

 private:
  struct Pending {
    PermissionRequest request;
    PermissionSettled settled;
  };
  struct Asked {
    Pending pending;
    PermissionDecision decision;
    QuestionId question = 0;
  };

  PermissionDecision decide(const PermissionRequest& request);
  // Settles `pending` unless it must be asked; asks when no question is open, and otherwise leaves
  // it to the caller.
  bool settle_or_ask(Pending& pending);
  void answered(std::optional<std::size_t> answer);
  void ask_next();
  static void settle(Pending& pending, bool allowed);

  WindowPrimitives& window_;
  PermissionStore& store_;
  AssetOrigin assets_;
  Language language_;
  std::optional<Asked> asked_;
  std::deque<Pending> waiting_;
  bool closed_ = false;
};

}  // namespace virel
