/*
 * Holds the values of the environment's options: the string setters copy into the object's own
 * fields through one helper, and the string getters pass the field and the caller's pointer to
 * co_string.
 */
#include "win32/webview2_options.h"

namespace virel::win32 {
namespace {

HRESULT store(std::wstring& field, LPCWSTR value) {
  // Null is stored as an empty string, because a std::wstring must not be assigned from a null
  // pointer.
  field = value != nullptr ? value : L"";
  return S_OK;
}

}  // namespace

// Each new EnvironmentOptions copies this text and reports it until
// put_TargetCompatibleBrowserVersion replaces it.
const wchar_t* const kTargetRuntimeVersion = VIREL_WEBVIEW2_TARGET_VERSION;

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) { return co_string(browser_arguments_, value); }
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) { return store(browser_arguments_, value); }
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) { return co_string(language_, value); }
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) { return store(language_, value); }
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) { return co_string(target_version_, value); }
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) { return store(target_version_, value); }

HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
  if (allow == nullptr) return E_POINTER;
  *allow = single_sign_on_;
  return S_OK;
}
HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
  single_sign_on_ = allow;
  return S_OK;
}

}  // namespace virel::win32
