// A web view's permission requests (camera, microphone, location, notifications, the clipboard and
// the engine's others): read from the engine's PermissionRequested event, decided by the core's
// permission policy, and put to the person in a native dialog modal to the window when the policy
// asks for it. Answers are remembered in the decisions file of the web view's data folder; the
// engine is told not to keep answers of its own, so that the file is the only memory.
//
// Sharing the screen reaches us through a separate event, ScreenCaptureStarting, raised for the
// page and for each of its frames before the engine's own picker: it goes through the same policy
// (asked every time, never remembered) and the same question, and a refusal cancels the capture.
//
// A request that must be asked is deferred and the dialog shown from the event loop, since the
// engine allows no modal loop inside its callbacks; requests that arrive meanwhile wait their turn.
#pragma once

#include <windows.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/assets/asset_origin.h"
#include "core/base/result.h"
#include "core/policy/load_failure.h"
#include "core/policy/permission_policy.h"
#include "win32/webview2_com.h"

namespace virel::win32 {

class PermissionRequests final : public std::enable_shared_from_this<PermissionRequests> {
 public:
  // Hears the requests of `webview`; questions are modal to `owner`. Without a file nothing is
  // remembered and every request the policy leaves open is asked.
  static Result<std::shared_ptr<PermissionRequests>> attach(ICoreWebView2* webview, HWND owner, AssetOrigin assets,
                                                            std::optional<std::filesystem::path> file);
  // The window goes: what is open or waiting is refused, and nothing more is asked.
  void detach();

  PermissionRequests(HWND owner, AssetOrigin assets, std::optional<std::filesystem::path> file);
  PermissionRequests(const PermissionRequests&) = delete;
  PermissionRequests& operator=(const PermissionRequests&) = delete;

 private:
  // One request: a permission request, or a screen capture about to start.
  struct Waiting {
    ComPtr<ICoreWebView2PermissionRequestedEventArgs> permission;
    ComPtr<ICoreWebView2ScreenCaptureStartingEventArgs> screen;
    ComPtr<ICoreWebView2Deferral> deferral;
  };

  static Result<void> hear_screen_captures(ICoreWebView2* webview, std::weak_ptr<PermissionRequests> weak);
  void take(Waiting request);
  void ask_waiting();
  void answer(Waiting& waiting);
  PermissionDecision decide(const Waiting& request) const;
  PermissionDecisions remembered() const;
  static void settle(Waiting& waiting, bool allowed);

  HWND owner_;
  AssetOrigin assets_;
  std::optional<std::filesystem::path> file_;
  Language language_;
  std::deque<Waiting> waiting_;
  bool scheduled_ = false;  // ask_waiting() is due on the event loop
  bool asking_ = false;     // a dialog is open
  bool detached_ = false;
};

}  // namespace virel::win32
