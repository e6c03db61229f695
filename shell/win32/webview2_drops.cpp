#include "win32/webview2_drops.h"

#include "core/base/url.h"
#include "core/policy/new_window_policy.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

// Refuses a navigation that no frame of the client may make (to a local file).
template <class Args>
void refuse_files(Args* args) {
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Uri(&uri))) return;
  const Result<Url> url = Url::parse(take_co_string(uri));
  if (url && !may_navigate_to(*url)) args->put_Cancel(TRUE);
}

}  // namespace

Result<void> keep_pages_from_files(ICoreWebView2Controller* controller, ICoreWebView2* webview) {
  // The engine takes drops from outside by default; said here so that no runtime's default changes
  // a page's upload by drop. A runtime without the setting always takes them.
  if (auto controller4 = ComPtr<ICoreWebView2Controller>::share(controller).query<ICoreWebView2Controller4>()) {
    controller4->put_AllowExternalDrop(TRUE);
  }
  auto handler = make_handler<ICoreWebView2NavigationStartingEventHandler>(
      [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
        refuse_files(args);
        return S_OK;
      });
  EventRegistrationToken token{};
  if (const HRESULT added = webview->add_NavigationStarting(handler.get(), &token); FAILED(added)) {
    return Error{"cannot follow the web view's navigations: " + describe_hresult(added)};
  }
  if (const HRESULT added = webview->add_FrameNavigationStarting(handler.get(), &token); FAILED(added)) {
    return Error{"cannot follow the frames' navigations: " + describe_hresult(added)};
  }
  return {};
}

}  // namespace virel::win32
