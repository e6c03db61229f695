#include "win32/new_windows_win32.h"

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "core/policy/new_window_policy.h"
#include "win32/later_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

// Set only for the duration of one Shell::open_window() call on the loop's thread.
std::optional<NewWindowRequest>& pending_request() {
  static std::optional<NewWindowRequest> pending;
  return pending;
}

}  // namespace

NewWindowRequest::NewWindowRequest(ComPtr<ICoreWebView2Environment> environment,
                                   ComPtr<ICoreWebView2NewWindowRequestedEventArgs> args,
                                   ComPtr<ICoreWebView2Deferral> deferral)
    : environment_(std::move(environment)), args_(std::move(args)), deferral_(std::move(deferral)) {}

NewWindowRequest& NewWindowRequest::operator=(NewWindowRequest&& other) noexcept {
  refuse();
  environment_ = std::move(other.environment_);
  args_ = std::move(other.args_);
  deferral_ = std::move(other.deferral_);
  return *this;
}

Result<void> NewWindowRequest::hand_over(ICoreWebView2* webview) {
  if (!args_) return Error{"the new-window request was answered already"};
  const HRESULT handed = args_->put_NewWindow(webview);
  if (FAILED(handed)) {
    refuse();
    return Error{"cannot hand the new window to the engine: " + describe_hresult(handed)};
  }
  if (deferral_) deferral_->Complete();
  args_.reset();
  deferral_.reset();
  return {};
}

void NewWindowRequest::refuse() {
  if (!args_) return;
  args_->put_Handled(TRUE);
  if (deferral_) deferral_->Complete();
  args_.reset();
  deferral_.reset();
}

std::optional<NewWindowRequest> take_pending_new_window() { return std::exchange(pending_request(), std::nullopt); }

Result<std::shared_ptr<NewWindows>> NewWindows::attach(ICoreWebView2* webview, ShellWindow& window,
                                                       ComPtr<ICoreWebView2Environment> environment) {
  auto windows = std::make_shared<NewWindows>(window, std::move(environment));
  std::weak_ptr<NewWindows> weak = windows;
  auto handler = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
      [weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
        if (auto self = weak.lock()) {
          self->take(args);
        } else {
          args->put_Handled(TRUE);
        }
        return S_OK;
      });
  EventRegistrationToken token{};
  if (const HRESULT added = webview->add_NewWindowRequested(handler.get(), &token); FAILED(added)) {
    return Error{"cannot hear the web view's new-window requests: " + describe_hresult(added)};
  }
  return windows;
}

NewWindows::NewWindows(ShellWindow& window, ComPtr<ICoreWebView2Environment> environment)
    : window_(window), environment_(std::move(environment)) {}

// Every request is handled here: the engine never opens a window of its own, nor replaces the page
// that asked.
void NewWindows::take(ICoreWebView2NewWindowRequestedEventArgs* args) {
  LPWSTR uri = nullptr;
  BOOL user_initiated = FALSE;
  if (FAILED(args->get_Uri(&uri)) || FAILED(args->get_IsUserInitiated(&user_initiated))) {
    CoTaskMemFree(uri);
    args->put_Handled(TRUE);
    return;
  }
  const std::string address = take_co_string(uri);
  const Result<Url> url = Url::parse(address);
  const ShellAddresses& addresses = window_.shell().addresses();
  const LinkTarget target = url ? new_window_target(*url, window_.origin(), addresses.asset_origin_for(window_.record()),
                                                    addresses.command_origin())
                                : LinkTarget::refused;
  // As on the other platform, whose engine opens no window that a script asks for on its own, only a
  // person's click opens anything, here or outside.
  if (!user_initiated || target == LinkTarget::refused) {
    args->put_Handled(TRUE);
    return;
  }
  if (target == LinkTarget::client) return open_in_client(args, address);
  args->put_Handled(TRUE);
  window_.shell().platform().open_outside(address);
}

void NewWindows::open_in_client(ICoreWebView2NewWindowRequestedEventArgs* args, const std::string& address) {
  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put()))) {
    args->put_Handled(TRUE);
    return;
  }
  Shell& shell = window_.shell();
  const std::string label = next_popup_label([&](std::string_view l) { return shell.find_shell_window(l) != nullptr; });
  pending_request().emplace(environment_, ComPtr<ICoreWebView2NewWindowRequestedEventArgs>::share(args),
                            std::move(deferral));
  auto opened = shell.open_window(popup_record(window_.record(), label, address));
  pending_request().reset();  // refused, if no window took it
  if (!opened) {
    std::fprintf(stderr, "virel: cannot open a window for %s: %s\n", address.c_str(), opened.error().message.c_str());
    std::fflush(stderr);
  }
}

Result<void> close_on_request(ICoreWebView2* webview, std::function<void()> close) {
  auto handler = make_handler<ICoreWebView2WindowCloseRequestedEventHandler>(
      [close = std::move(close)](ICoreWebView2*, IUnknown*) -> HRESULT {
        close();
        return S_OK;
      });
  EventRegistrationToken token{};
  if (const HRESULT added = webview->add_WindowCloseRequested(handler.get(), &token); FAILED(added)) {
    return Error{"cannot hear the web view's requests to close: " + describe_hresult(added)};
  }
  return {};
}

}  // namespace virel::win32
