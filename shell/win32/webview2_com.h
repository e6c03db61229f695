// Small COM helpers for the WebView2 adapter, in place of the SDK's helper library (which needs a
// template library that mingw-w64 lacks): a reference-counting pointer, and handler objects that
// carry a callable for the engine's Completed and Event callbacks.
//
//   ComPtr<ICoreWebView2Settings> settings;
//   webview->get_Settings(settings.put());
//   webview->add_NavigationCompleted(make_handler<ICoreWebView2NavigationCompletedEventHandler>(
//       [](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) { return S_OK; }).get(), &token);
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <utility>

#include "win32/webview2_uuids.h"

namespace virel::win32 {

// Holds one reference to a COM object and releases it on every path.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference that the caller owns.
  static ComPtr adopt(T* raw) {
    ComPtr p;
    p.raw_ = raw;
    return p;
  }
  ComPtr(const ComPtr& other) : raw_(other.raw_) {
    if (raw_ != nullptr) raw_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(raw_, other.raw_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Adds a reference of its own to `raw` (a borrowed argument of a callback).
  static ComPtr share(T* raw) {
    if (raw != nullptr) raw->AddRef();
    return adopt(raw);
  }
  void reset() {
    if (raw_ != nullptr) std::exchange(raw_, nullptr)->Release();
  }
  // The out-parameter of a call that returns a new reference.
  T** put() {
    reset();
    return &raw_;
  }
  T* get() const { return raw_; }
  T* operator->() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }

  // The same object under another of its interfaces; empty where it has none.
  template <class U>
  ComPtr<U> query() const {
    ComPtr<U> other;
    if (raw_ != nullptr) raw_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  T* raw_ = nullptr;
};

// The reference counting and QueryInterface of an object that implements one interface.
template <class Interface>
class ComObject : public Interface {
 public:
  virtual ~ComObject() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(Interface)) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> references_{1};
};

namespace internal {
template <class Method>
struct InvokeOf;
template <class Interface, class... Args>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  template <class Function>
  class Handler final : public ComObject<Interface> {
   public:
    explicit Handler(Function function) : function_(std::move(function)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

   private:
    Function function_;
  };
};
}  // namespace internal

// A handler object whose Invoke calls `function` with the engine's arguments.
template <class Interface, class Function>
ComPtr<Interface> make_handler(Function function) {
  using Handler = typename internal::InvokeOf<decltype(&Interface::Invoke)>::template Handler<Function>;
  return ComPtr<Interface>::adopt(new Handler(std::move(function)));
}

// A string the engine returned with CoTaskMemAlloc, as UTF-8; released here.
std::string take_co_string(LPWSTR text);
// A copy of `text` allocated with CoTaskMemAlloc, as the engine expects of a string we return.
HRESULT co_string(const std::wstring& text, LPWSTR* out);

}  // namespace virel::win32
