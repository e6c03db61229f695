#include "win32/permissions_win32.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "core/policy/permission_requests.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

// The engine's kinds in the core's terms. The others (sensors, automatic downloads, the file
// system, local fonts, MIDI, window placement, persistent storage, autoplay and kinds added later)
// are refused, as on every platform.
std::optional<SitePermission> kind_of(COREWEBVIEW2_PERMISSION_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE: return SitePermission::microphone;
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA: return SitePermission::camera;
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION: return SitePermission::geolocation;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS: return SitePermission::notifications;
    case COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ: return SitePermission::clipboard;
    default: return std::nullopt;
  }
}

std::optional<PermissionRequest> request_of(ICoreWebView2PermissionRequestedEventArgs* args) {
  COREWEBVIEW2_PERMISSION_KIND engine_kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_PermissionKind(&engine_kind)) || FAILED(args->get_Uri(&uri))) return std::nullopt;
  std::string origin = take_co_string(uri);
  const std::optional<SitePermission> kind = kind_of(engine_kind);
  if (!kind) return std::nullopt;
  return PermissionRequest{std::move(origin), Asker::named, {*kind}};
}

std::optional<PermissionRequest> request_of(ICoreWebView2ScreenCaptureStartingEventArgs* args) {
  ComPtr<ICoreWebView2FrameInfo> frame;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_OriginalSourceFrameInfo(frame.put())) || !frame || FAILED(frame->get_Source(&uri))) {
    return std::nullopt;
  }
  return PermissionRequest{take_co_string(uri), Asker::named, {SitePermission::screen}};
}

void answer(ICoreWebView2PermissionRequestedEventArgs* args, bool allowed) {
  args->put_State(allowed ? COREWEBVIEW2_PERMISSION_STATE_ALLOW : COREWEBVIEW2_PERMISSION_STATE_DENY);
}

void answer(ICoreWebView2ScreenCaptureStartingEventArgs* args, bool allowed) {
  if (!allowed) args->put_Cancel(TRUE);
}

// One event waiting for the core's answer: its arguments, and its deferral once taken.
template <class Args>
struct Waiting {
  ComPtr<Args> args;
  ComPtr<ICoreWebView2Deferral> deferral;
};

// Hands the event to the window's requests; waits for the answer with the event's deferral unless
// it came at once.
template <class Args>
void hand_over(ShellWindow* window, Args* args) {
  std::optional<PermissionRequest> request = window != nullptr ? request_of(args) : std::nullopt;
  if (!request) return answer(args, false);
  auto waiting = std::make_shared<Waiting<Args>>(Waiting<Args>{ComPtr<Args>::share(args), {}});
  window->permissions().request(std::move(*request), [waiting](bool allowed) {
    if (!waiting->args) return;  // given up on below
    answer(waiting->args.get(), allowed);
    waiting->args.reset();
    if (waiting->deferral) std::exchange(waiting->deferral, {})->Complete();
  });
  if (!waiting->args) return;  // answered at once
  if (FAILED(args->GetDeferral(waiting->deferral.put())) || !waiting->deferral) {
    // Without a deferral the engine takes the event's state as it is when this returns, and would
    // ask the person itself: refused now, the later answer goes nowhere.
    std::fputs("virel: cannot wait for the answer to a permission request; it is refused\n", stderr);
    std::fflush(stderr);
    answer(args, false);
    waiting->args.reset();
  }
}

}  // namespace

Result<std::unique_ptr<PermissionEvents>> PermissionEvents::attach(ICoreWebView2* webview, ShellWindow& window) {
  std::unique_ptr<PermissionEvents> events(new PermissionEvents(window));
  std::shared_ptr<ShellWindow*> target = events->window_;
  auto handler = make_handler<ICoreWebView2PermissionRequestedEventHandler>(
      [target](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
        // The engine keeps no answers of its own: the decisions file is the one memory, and
        // forgetting it forgets everything.
        if (auto saving = ComPtr<ICoreWebView2PermissionRequestedEventArgs>::share(args)
                              .query<ICoreWebView2PermissionRequestedEventArgs3>()) {
          saving->put_SavesInProfile(FALSE);
        }
        hand_over(*target, args);
        return S_OK;
      });
  EventRegistrationToken token{};
  if (const HRESULT added = webview->add_PermissionRequested(handler.get(), &token); FAILED(added)) {
    return Error{"cannot hear the web view's permission requests: " + describe_hresult(added)};
  }
  if (auto heard = events->hear_screen_captures(webview); !heard) return heard.error();
  return events;
}

PermissionEvents::~PermissionEvents() { *window_ = nullptr; }

// The web view's event is raised for captures of the page and of every frame in it, so the frames'
// own event (raised first, for the same capture) is left alone: hearing both would ask twice.
Result<void> PermissionEvents::hear_screen_captures(ICoreWebView2* webview) {
  auto capturing = ComPtr<ICoreWebView2>::share(webview).query<ICoreWebView2_27>();
  if (!capturing) {
    static bool told = false;  // once for the client, not for each window
    if (!std::exchange(told, true)) {
      std::fputs("virel: this WebView2 runtime does not report screen sharing; the engine asks about it itself\n",
                 stderr);
      std::fflush(stderr);
    }
    return {};
  }
  std::shared_ptr<ShellWindow*> target = window_;
  auto handler = make_handler<ICoreWebView2ScreenCaptureStartingEventHandler>(
      [target](ICoreWebView2*, ICoreWebView2ScreenCaptureStartingEventArgs* args) -> HRESULT {
        hand_over(*target, args);
        return S_OK;
      });
  EventRegistrationToken token{};
  if (const HRESULT added = capturing->add_ScreenCaptureStarting(handler.get(), &token); FAILED(added)) {
    return Error{"cannot hear the web view's screen captures: " + describe_hresult(added)};
  }
  return {};
}

}  // namespace virel::win32
