// The options handed to the engine's environment: our own implementation of the SDK's options
// interface (the SDK's helper for it needs a template library that mingw-w64 lacks). It carries
// the window record's extra browser arguments and the SDK's own runtime version as the target,
// which the SDK's helper would state too, and leaves every other option at the engine's default.
#pragma once

#include <string>

#include "win32/webview2_com.h"

namespace virel::win32 {

// The runtime version the SDK the client is built with was made for: the runtime must be at least as
// new for every interface the adapter asks for to be there (WebView2.idl: TargetCompatibleBrowserVersion
// "defaults to the WebView2 Runtime version that corresponds with the version of the SDK").
extern const wchar_t* const kTargetRuntimeVersion;

class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  explicit EnvironmentOptions(std::wstring browser_arguments) : browser_arguments_(std::move(browser_arguments)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

 private:
  std::wstring browser_arguments_;
  std::wstring language_;
  std::wstring target_version_ = kTargetRuntimeVersion;
  BOOL single_sign_on_ = FALSE;
};

}  // namespace virel::win32
