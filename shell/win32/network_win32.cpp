#include "win32/network_win32.h"

#include <utility>

namespace virel::win32 {

bool has_network(NLM_CONNECTIVITY connectivity) {
  constexpr int kCarrying = NLM_CONNECTIVITY_IPV4_SUBNET | NLM_CONNECTIVITY_IPV4_LOCALNETWORK |
                            NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_SUBNET |
                            NLM_CONNECTIVITY_IPV6_LOCALNETWORK | NLM_CONNECTIVITY_IPV6_INTERNET;
  return (connectivity & kCarrying) != 0;
}

// The system's calls about the network list; only a change from none to one matters.
class NetworkMonitor::Sink final : public ComObject<INetworkListManagerEvents> {
 public:
  Sink(std::function<void()> back, bool available) : back_(std::move(back)), available_(available) {}
  HRESULT STDMETHODCALLTYPE ConnectivityChanged(NLM_CONNECTIVITY connectivity) override {
    const bool was = std::exchange(available_, has_network(connectivity));
    if (available_ && !was && back_) back_();
    return S_OK;
  }

 private:
  std::function<void()> back_;
  bool available_;
};

std::unique_ptr<NetworkMonitor> NetworkMonitor::start(std::function<void()> back) {
  std::unique_ptr<NetworkMonitor> monitor(new NetworkMonitor());
  // The web view's thread is a single-threaded apartment; the system calls the sink through its
  // event loop.
  monitor->uninitialize_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  if (FAILED(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, __uuidof(INetworkListManager),
                              reinterpret_cast<void**>(monitor->networks_.put())))) {
    return nullptr;
  }
  auto points = monitor->networks_.query<IConnectionPointContainer>();
  if (!points || FAILED(points->FindConnectionPoint(__uuidof(INetworkListManagerEvents), monitor->events_.put()))) {
    return nullptr;
  }
  auto sink = ComPtr<INetworkListManagerEvents>::adopt(new Sink(std::move(back), monitor->available()));
  if (FAILED(monitor->events_->Advise(sink.get(), &monitor->cookie_))) {
    monitor->events_.reset();
    return nullptr;
  }
  return monitor;
}

NetworkMonitor::~NetworkMonitor() {
  if (events_) events_->Unadvise(cookie_);
  events_.reset();
  networks_.reset();
  if (uninitialize_) CoUninitialize();
}

// A system that cannot say counts as one with a network: the failure stays what the engine said.
bool NetworkMonitor::available() const {
  NLM_CONNECTIVITY connectivity{};
  if (!networks_ || FAILED(networks_->GetConnectivity(&connectivity))) return true;
  return has_network(connectivity);
}

}  // namespace virel::win32
