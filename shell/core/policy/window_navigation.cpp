#include "core/policy/window_navigation.h"

#include <algorithm>
#include <cstdio>

#include "core/base/url.h"
#include "core/window/monitor_lookup.h"
#include "core/window/shell.h"

namespace virel {
namespace {

std::string_view without_fragment(std::string_view address) { return address.substr(0, address.find('#')); }

// The WHATWG HTML Standard, "same origin", for two addresses; the asset
// origin, whose scheme the URL standard gives an opaque origin, is one origin for the shell.
bool same_origin(std::string_view a, std::string_view b, const AssetOrigin& assets) {
  const Result<Url> first = Url::parse(a);
  const Result<Url> second = Url::parse(b);
  if (!first || !second) return false;
  if (assets.owns(*first) || assets.owns(*second)) return assets.owns(*first) && assets.owns(*second);
  const std::string origin = first->ascii_origin();
  return origin != "null" && origin == second->ascii_origin();
}

// The origin of the document at `address` by its address alone; nothing for addresses that take
// their creator's (about:blank) or have none (data:).
std::optional<std::string> origin_of(std::string_view address, const AssetOrigin& assets) {
  const Result<Url> url = Url::parse(address);
  if (!url) return std::nullopt;
  if (assets.owns(*url)) return assets.serialize();
  std::string origin = url->ascii_origin();
  if (origin == "null") return std::nullopt;
  return origin;
}

bool is_about(std::string_view address) {
  const Result<Url> url = Url::parse(address);
  return url && ascii_lower(url->scheme) == "about";
}

void note(const std::string& line) {
  std::fputs(("virel: " + line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

bool guards_its_page(std::string_view label) { return label == "main"; }

void VouchedLoads::add(std::string_view address) {
  if (addresses_.size() == kLimit) addresses_.pop_front();
  addresses_.emplace_back(without_fragment(address));
}

bool VouchedLoads::take(std::string_view address) {
  const std::string_view key = without_fragment(address);
  for (auto it = addresses_.begin(); it != addresses_.end(); ++it) {
    if (*it == key) {
      addresses_.erase(it);
      return true;
    }
  }
  return false;
}

// https://w3c.github.io/webappsec-fetch-metadata/#sec-fetch-site-header
bool may_replace_main_page(const MainFrameLoad& load, std::string_view page, const AssetOrigin& assets) {
  if (load.vouched || page.empty()) return true;
  const std::string site = ascii_lower(load.fetch_site.value_or(""));
  if (site == "none") return true;
  if (load.referrer) return same_origin(*load.referrer, page, assets);
  // Requests of the shell's own scheme carry no headers at all, so nothing names who started them;
  // its pages are the shell's own.
  if (!load.fetch_site) {
    const Result<Url> target = Url::parse(load.target);
    return target && assets.owns(*target);
  }
  return site == "same-origin" && same_origin(load.target, page, assets);
}

WindowNavigation::WindowNavigation(ShellWindow& window)
    : window_(window),
      assets_(window.shell().addresses().asset_origin_for(window.record())),
      commands_(window.shell().addresses().command_origin()),
      home_origin_(window.origin()),
      guards_(guards_its_page(window.label())),
      inputs_(std::make_shared<Inputs>()) {}

WindowNavigation::~WindowNavigation() { detach(); }

void WindowNavigation::person_acted(std::optional<std::string> frame_origin) {
  Inputs& inputs = *inputs_;
  ++inputs.count;
  inputs.window = this;
  inputs.frame = std::move(frame_origin);
}

// The engine's gesture flag, and where it cannot tell frames apart (an input in the page also runs
// the blur handlers of a frame that loses the focus), the frame that got the input: the one that
// started the navigation, named by its Referer. A frame that hides its Referer is believed only when
// the input was in a frame of another origin than the page's: an input in the page itself is one in
// which any frame may have run.
bool WindowNavigation::consented(const NavigationRequest& request) const {
  if (request.kind == NavigationKind::back_forward || request.kind == NavigationKind::reload ||
      request.kind == NavigationKind::form_resubmitted) {
    return true;  // the window's own history, which leaves it on pages it has shown
  }
  if (!request.user_gesture) return false;
  const Inputs& inputs = *inputs_;
  if (!inputs.frame) return true;  // the engine's flag belongs to the frame that got the input
  if (inputs.window != this) return false;
  if (request.referrer) {
    const std::optional<std::string> initiator = origin_of(*request.referrer, assets_);
    return initiator && same_origin(*initiator, *inputs.frame, assets_);
  }
  return !same_origin(*inputs.frame, page_origin(), assets_);
}

bool WindowNavigation::ours(std::string_view origin) const {
  return same_origin(origin, home_origin_, assets_) || same_origin(origin, assets_.serialize(), assets_);
}

std::string WindowNavigation::page_origin() const { return origin_.empty() ? home_origin_ : origin_; }

// Judged by the frame that asked: named by the engine, else (where the engine's gesture flag does not
// tell frames apart) the frame the person acted in, else the page.
std::string WindowNavigation::requester_origin(const NewWindowRequest& request) const {
  if (request.requester) return origin_of(*request.requester, assets_).value_or("null");
  if (inputs_->frame) return *inputs_->frame;
  return page_origin();
}

// Where the new-window rules send `address` asked for from a document of origin `from`. A page of
// another origin gets no window of the client: the pages it would open in one go to the browser,
// and what would take its own origin (about:blank, the client's local pages) nowhere.
LinkTarget WindowNavigation::target_from(std::string_view address, std::string_view from) const {
  const Result<Url> url = Url::parse(address);
  if (!url) return LinkTarget::refused;
  const LinkTarget target = new_window_target(*url, home_origin_, assets_, commands_);
  if (target != LinkTarget::client || ours(from)) return target;
  const std::string scheme = ascii_lower(url->scheme);
  return (scheme == "http" || scheme == "https") && !assets_.owns(*url) ? LinkTarget::browser : LinkTarget::refused;
}

bool WindowNavigation::launch_outside(const std::string& address) {
  Inputs& inputs = *inputs_;
  if (inputs.count == 0 || inputs.went_outside == inputs.count) {
    if (inputs.count == 0 || inputs.told_outside != inputs.count) {
      note(address + " is not opened outside the client: one address per click or key");
    }
    inputs.told_outside = inputs.count;
    return false;
  }
  inputs.went_outside = inputs.count;
  window_.shell().platform().open_outside(address);
  return true;
}

bool WindowNavigation::navigation_asked(const NavigationRequest& request) {
  const Result<Url> url = Url::parse(request.address);
  if (url && !may_navigate_to(*url)) return false;
  if (url && new_window_target(*url, home_origin_, assets_, commands_) == LinkTarget::system_handler) {
    if (request.user_gesture) launch_outside(request.address);
    return false;
  }
  if (guards_ && request.main_frame != false && consented(request)) vouched_.add(request.address);
  return true;
}

bool WindowNavigation::main_frame_loads(const MainFrameStart& start) {
  const bool vouched = vouched_.take(start.target);
  // Whatever else was vouched for belonged to navigations that this load replaces.
  vouched_.clear();
  if (popup_) return keeps_to_home(start.target);
  if (!guards_) return true;
  if (may_replace_main_page({start.target, start.referrer, start.fetch_site, vouched}, page_, assets_)) return true;
  if (!std::exchange(told_, true)) {
    note((start.referrer ? *start.referrer : std::string("a frame that hides its address")) +
         " may not replace the main window's page with " + start.target + " without a click or key in it");
  }
  return false;
}

// A popup keeps to the addresses the new-window rules open in the client; from anywhere else it goes
// where those rules send it (the browser, a scheme's handler), and the popup keeps its page, or
// closes when it has none yet.
bool WindowNavigation::keeps_to_home(const std::string& address) {
  const LinkTarget target = target_from(address, home_origin_);
  if (target == LinkTarget::client) return true;
  if (target != LinkTarget::refused) launch_outside(address);
  if (!shown_) close_soon();
  return false;
}

void WindowNavigation::load_ended() { vouched_.clear(); }

void WindowNavigation::document_shown(std::string address) {
  page_ = std::move(address);
  vouched_.clear();
  told_ = false;
  if (std::optional<std::string> origin = origin_of(page_, assets_)) {
    origin_ = std::move(*origin);
  } else if (is_about(page_)) {
    // about:blank and about:srcdoc take their creator's origin: for a popup's first document the
    // frame that asked for it, afterwards the page that navigated.
    origin_ = popup_ && !shown_ ? opened_from_ : page_origin();
  } else {
    origin_ = "null";
  }
  if (popup_ && ours(origin_)) shown_ = true;
  document_origin(origin_);
}

void WindowNavigation::document_origin(std::string origin) {
  origin_ = std::move(origin);
  if (popup_ && !ours(origin_)) close_soon();
  retitle();
}

void WindowNavigation::title_changed(std::string title) {
  title_ = std::move(title);
  retitle();
}

void WindowNavigation::retitle() {
  NativeWindow* native = window_.native();
  if (!popup_ || native == nullptr) return;
  (void)native->set_title(popup_title(title_, origin_.empty() ? opened_from_ : origin_));
}

NewWindowAnswer WindowNavigation::new_window(const NewWindowRequest& request, const PopupOpener& open) {
  const LinkTarget target = target_from(request.address, requester_origin(request));
  if (!request.user_gesture || target == LinkTarget::refused) return {};
  if (target != LinkTarget::client) {
    return {launch_outside(request.address) ? NewWindowOutcome::outside : NewWindowOutcome::refused};
  }
  Inputs& inputs = *inputs_;
  if (inputs.count == 0 || inputs.opened_window == inputs.count) {
    if (inputs.told_window != inputs.count) note("no window is opened for " + request.address + ": one per click or key");
    inputs.told_window = inputs.count;
    return {};
  }
  if (popups_.size() >= kPopupLimit) {
    note("no window is opened for " + request.address + ": " + std::to_string(kPopupLimit) +
         " windows of this page are open");
    return {};
  }
  if (!open) return {};
  inputs.opened_window = inputs.count;
  const Shell& shell = window_.shell();
  std::string label = next_popup_label([&](std::string_view l) { return shell.find_shell_window(l) != nullptr; });
  Result<ShellWindow*> opened = open(popup_record(window_.record(), std::move(label), request.address));
  if (!opened) {
    note("cannot open a window for " + request.address + ": " + opened.error().message);
    return {};
  }
  (*opened)->navigation().adopt(*this, requester_origin(request));
  return {NewWindowOutcome::popup, *opened};
}

bool WindowNavigation::opens_popup(const NewWindowRequest& request) const {
  return request.user_gesture && target_from(request.address, requester_origin(request)) == LinkTarget::client;
}

void WindowNavigation::adopt(WindowNavigation& opener, std::string opened_from) {
  popup_ = true;
  guards_ = false;
  opener_ = &opener;
  opener.popups_.push_back(this);
  home_origin_ = opener.home_origin_;
  inputs_ = opener.inputs_;
  opened_from_ = std::move(opened_from);
  retitle();
}

void WindowNavigation::popup_ready(const PopupFeatures& features) {
  NativeWindow* native = window_.native();
  if (!popup_ || native == nullptr || closing_.pending()) return;  // one that closes never shows
  std::optional<Rect> opener;
  if (opener_ != nullptr && opener_->window_.native() != nullptr) opener = opener_->window_.native()->state().outer;
  const std::vector<MonitorState> monitors = window_.shell().platform().monitors();
  Monitor monitor{.bounds = {0, 0, static_cast<std::int64_t>(kPopupDefaultWidth),
                             static_cast<std::int64_t>(kPopupDefaultHeight)}};
  if (const MonitorState* found = monitor_of(monitors, opener.value_or(Rect{}))) {
    monitor = {found->bounds, found->work_area, found->scale};
  }
  native->show_at(popup_placement(features, monitor, opener));
}

// From the event loop: the engine's call that led here may not have returned yet.
void WindowNavigation::close_soon() {
  if (closing_.pending()) return;
  closing_.start(window_.shell().platform().clock(), std::chrono::milliseconds(0), [this] {
    if (NativeWindow* native = window_.native()) native->close();
  });
}

void WindowNavigation::closed() {
  closing_.cancel();
  detach();
}

void WindowNavigation::detach() {
  if (opener_ != nullptr) std::erase(opener_->popups_, this);
  for (WindowNavigation* popup : popups_) popup->opener_ = nullptr;
  popups_.clear();
  opener_ = nullptr;
}

bool WindowNavigation::private_profile() const { return window_.record().incognito; }

}  // namespace virel
