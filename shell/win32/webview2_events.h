// Listening to one of the engine's events with a method of an object that may go before the
// engine does: the object's guard (a shared pointer to it, cleared when it goes) travels with the
// handler, so that an event arriving later does nothing.
//
//   std::shared_ptr<Recovery*> self = ...;   // *self = nullptr in ~Recovery()
//   listen_to<ICoreWebView2NavigationStartingEventHandler>(webview, &ICoreWebView2::add_NavigationStarting,
//                                                       self, &Recovery::navigation_starting, "follow navigations");
#pragma once

#include <memory>
#include <string>

#include "core/base/result.h"
#include "win32/text_win32.h"
#include "win32/webview2_com.h"

namespace virel::win32 {

template <class Handler, class Interface, class Source, class Owner, class Args>
Result<void> listen_to(Source* source, HRESULT (STDMETHODCALLTYPE Interface::*add)(Handler*, EventRegistrationToken*),
                       const std::shared_ptr<Owner*>& self, HRESULT (Owner::*method)(Args*), const char* what) {
  auto handler = make_handler<Handler>([self, method](auto*, Args* args) -> HRESULT {
    return *self != nullptr && args != nullptr ? ((*self)->*method)(args) : S_OK;
  });
  EventRegistrationToken token{};
  const HRESULT added = (source->*add)(handler.get(), &token);
  if (FAILED(added)) return Error{std::string("cannot ") + what + ": " + describe_hresult(added)};
  return {};
}

}  // namespace virel::win32
