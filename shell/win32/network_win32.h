// The computer's network as the system's network list sees it: whether there is one now, and a
// call when one comes back, so that a page that failed for want of it is tried again at once
// rather than at the next step of the back-off.
//
//   auto network = NetworkMonitor::start([] { /* a network is back */ });
//   if (network && !network->available()) ...;   // none: the system keeps no network list
#pragma once

#include <windows.h>
#include <netlistmgr.h>
#include <ocidl.h>

#include <functional>
#include <memory>

#include "win32/webview2_com.h"

namespace virel::win32 {

class NetworkMonitor {
 public:
  // Nothing where the system offers no network list. `back` runs on this thread's event loop.
  static std::unique_ptr<NetworkMonitor> start(std::function<void()> back);
  ~NetworkMonitor();
  NetworkMonitor(const NetworkMonitor&) = delete;
  NetworkMonitor& operator=(const NetworkMonitor&) = delete;

  bool available() const;

 private:
  class Sink;
  NetworkMonitor() = default;

  bool uninitialize_ = false;  // this object's CoInitializeEx succeeded
  ComPtr<INetworkListManager> networks_;
  ComPtr<IConnectionPoint> events_;
  DWORD cookie_ = 0;
};

// Whether a connectivity the system reports is a network that carries traffic.
bool has_network(NLM_CONNECTIVITY connectivity);

}  // namespace virel::win32
