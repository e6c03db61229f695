// What the pages of one window may open and where they may take it, decided once for every engine:
// the new windows a page asks for (a popup of the client, the browser or a scheme's application, or
// nothing), the addresses a popup keeps to, and who may replace the page of the main window. One
// WindowNavigation belongs to each ShellWindow; the backend reads the engine's events into the calls
// below. The machine acts through the shell (a popup is a window it opens), the desktop (an address
// opened outside) and its window's primitives (a popup's title, where it shows, its closing).
//
// Bounds that hold against a hostile page: a new window needs the engine's user-gesture flag on
// that very request and an input of the person that opened no other window; at most one address
// goes outside per input; an opener has at most kPopupLimit popups open; a page of another origin
// (a frame in the page, or the page the window was taken to) gets no window of the client.
//
//   WindowNavigation& navigation = shell_window.navigation();
//   navigation.person_acted("https://video.example");   // a click in a frame of that origin
//   if (!navigation.navigation_asked({.address = uri, .user_gesture = true, .referrer = referer})) drop();
//   if (!navigation.main_frame_loads({.target = uri, .referrer = referer, .fetch_site = site})) drop();
//   navigation.new_window({.address = uri, .user_gesture = true}, open_related_window);
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/assets/asset_origin.h"
#include "core/base/clock.h"
#include "core/base/result.h"
#include "core/policy/new_window_policy.h"
#include "core/startup/config_record.h"

namespace virel {

class ShellWindow;

// ---- The main page's guard, as pure rules ---------------------------------------------------------
//
// A frame of another origin inside the classroom page must not take the window away from it unless
// the person acted in that very frame; the classroom page itself may navigate as it likes. Which
// document started a load of the main frame is said by the engine's own request headers: the
// Referer (the starting document's address or origin, or nothing when that document hides it; no
// page can make it name another origin) and Sec-Fetch-Site (how the starting document's origin
// relates to the target's; "none" when no document started the load: the shell's own loads,
// reloads and history steps of the window).
//
//   MainFrameLoad load{.target = "https://virel.tarvelin.cn/lesson/2",
//                      .referrer = "https://virel.tarvelin.cn/", .fetch_site = "same-origin"};
//   may_replace_main_page(load, "https://virel.tarvelin.cn/lesson/1", assets) == true
//   load.referrer = "https://video.example/";  load.fetch_site = "cross-site";
//   may_replace_main_page(load, "https://virel.tarvelin.cn/lesson/1", assets) == false

// Whether the window labelled `label` keeps its page from frames of other origins: the main window,
// which holds the classroom. Popups keep to their own origin by the popup rule instead.
bool guards_its_page(std::string_view label);

// The kinds of navigation the engines report.
enum class NavigationKind { link, form, back_forward, reload, form_resubmitted, other };

// The addresses of navigations that the person's act vouched for, until the main frame's load of
// each: an address is taken at most as often as it was added; the oldest go beyond a few.
class VouchedLoads {
 public:
  static constexpr std::size_t kLimit = 8;

  void add(std::string_view address);
  // Whether `address` was vouched for; uses up that one voucher.
  bool take(std::string_view address);
  void clear() { addresses_.clear(); }

 private:
  std::deque<std::string> addresses_;  // without fragments, which no request carries
};

// A load of the main frame's next document.
struct MainFrameLoad {
  std::string target;                     // the request's address, after any redirects
  std::optional<std::string> referrer;    // its Referer header
  std::optional<std::string> fetch_site;  // its Sec-Fetch-Site header
  bool vouched = false;                   // a navigation of this address vouched for it
};

// Whether `load` may replace the main window's current document, of address `page` (empty before
// the window has shown any). Allowed: vouched loads, loads no document started, and loads started by
// a document of the page's own origin, named by the Referer or, when the page hides it, by
// Sec-Fetch-Site "same-origin" for a target of the page's origin. Opaque origins match nothing. The
// engine gives requests of the asset origin no headers at all: local pages are allowed whoever
// started them, as nothing can tell.
bool may_replace_main_page(const MainFrameLoad& load, std::string_view page, const AssetOrigin& assets);

// ---- The window's navigation machine --------------------------------------------------------------

// A navigation of some frame of the window, as the engine asks about it before it starts.
struct NavigationRequest {
  std::string address;
  NavigationKind kind = NavigationKind::other;
  bool user_gesture = false;            // the engine's own flag on this navigation
  std::optional<std::string> referrer;  // the Referer the engine gave it, where it has by then
  std::optional<bool> main_frame;       // whether the main frame navigates, where the engine says
};

// The main frame is about to show the document of this load: its response came, or (where the
// engine says which frame navigates) its navigation starts.
struct MainFrameStart {
  std::string target;
  std::optional<std::string> referrer;
  std::optional<std::string> fetch_site;
};

// A page's request for a new window (window.open, target=_blank, "open in new window").
struct NewWindowRequest {
  std::string address;
  bool user_gesture = false;  // the engine's own flag on this request
  // The address (or origin) of the frame that asked, where the engine names it: the frame's own
  // source, or the Referer it gave the request.
  std::optional<std::string> requester;
};

enum class NewWindowOutcome { popup, outside, refused };
struct NewWindowAnswer {
  NewWindowOutcome outcome = NewWindowOutcome::refused;
  ShellWindow* popup = nullptr;  // the window made, for `popup`
};

// Opens the window of `record` for the request being answered, as the engine needs it made (related
// to its opener, handed the engine's new web view): Shell::open_window() inside what the backend
// sets up around it.
using PopupOpener = std::function<Result<ShellWindow*>(WindowRecord record)>;

class WindowNavigation {
 public:
  // Open popups of one opener at most; a request beyond them opens nothing.
  static constexpr std::size_t kPopupLimit = 4;

  explicit WindowNavigation(ShellWindow& window);
  ~WindowNavigation();
  WindowNavigation(const WindowNavigation&) = delete;
  WindowNavigation& operator=(const WindowNavigation&) = delete;

  // The person pressed a pointer or a key in the web view: one input, which may open one window
  // and one address outside. `frame_origin` is the origin of the frame that got it, where the
  // engine's own gesture flag does not tell frames apart; nothing where it does.
  void person_acted(std::optional<std::string> frame_origin);

  // Whether a navigation of any frame may go on. Not to local files (a dropped file would replace
  // the page); not to another application's scheme (a mailto: link), which opens outside instead
  // when the person started it. A navigation that the person's input started, in the very frame
  // that starts it, vouches for the main frame's load of its address, once.
  bool navigation_asked(const NavigationRequest& request);
  // Whether the main frame may show the document of `start`; when not, the engine keeps the page.
  // The main window keeps its page from frames of other origins (may_replace_main_page, vouched by
  // navigation_asked); a popup keeps to the addresses it could have been opened on, and sends any
  // other where new windows go (outside, or nowhere), closing when it has shown nothing of its own.
  bool main_frame_loads(const MainFrameStart& start);
  // The main frame's load ended without a document (failed, stopped): what it vouched for is spent.
  void load_ended();
  // The main frame shows a new document at `address`: a popup has shown a page of its own, or closes
  // when the document is of another origin.
  void document_shown(std::string address);
  // The origin of the main frame's document, where the engine names it (a document written into a
  // popup's about:blank has its writer's origin). A popup showing one of another origin closes.
  void document_origin(std::string origin);
  // The page's title changed; a popup shows it with its origin.
  void title_changed(std::string title);

  // Answers a page's request for a new window: a popup through `open`, an address outside through
  // the desktop, or nothing; acts before it returns.
  NewWindowAnswer new_window(const NewWindowRequest& request, const PopupOpener& open);
  // Whether new_window() would make a popup for `request` (nothing is used up): an engine that asks
  // about a link's new window before it asks for the window itself is told to go on.
  bool opens_popup(const NewWindowRequest& request) const;
  // The popup's engine has its page and asks for the window to show, with what the page asked of
  // its position and size.
  void popup_ready(const PopupFeatures& features);

  // The native window is gone.
  void closed();

  bool is_popup() const { return popup_; }
  // Whether the window's engine profile keeps nothing on disk: a private window, or a popup of one
  // (the engine gives a popup its opener's profile).
  bool private_profile() const;

 private:
  // The person's inputs, shared by a window and the popups opened from it, and what each was used for.
  struct Inputs {
    std::uint64_t count = 0;         // so far; 0: none yet
    std::uint64_t opened_window = 0;  // the input that last opened a window
    std::uint64_t went_outside = 0;   // the input that last opened an address outside
    const WindowNavigation* window = nullptr;  // where the last one was
    std::optional<std::string> frame;          // and the origin of its frame, where the engine says
    std::uint64_t told_window = 0;   // the input for which a refused window, or address outside, was
    std::uint64_t told_outside = 0;  // reported: a page that keeps asking is told once
  };

  bool consented(const NavigationRequest& request) const;
  bool ours(std::string_view origin) const;
  std::string page_origin() const;
  std::string requester_origin(const NewWindowRequest& request) const;
  LinkTarget target_from(std::string_view address, std::string_view from) const;
  bool launch_outside(const std::string& address);
  bool keeps_to_home(const std::string& address);
  void adopt(WindowNavigation& opener, std::string opened_from);
  void close_soon();
  void retitle();
  void detach();

  ShellWindow& window_;
  AssetOrigin assets_;
  AssetOrigin commands_;
  std::string home_origin_;  // the addresses a popup could be opened on, and keeps to
  bool guards_ = false;
  bool popup_ = false;
  std::shared_ptr<Inputs> inputs_;
  VouchedLoads vouched_;
  std::string page_;    // the address of the main frame's document; empty before the first
  std::string origin_;  // its origin
  bool told_ = false;   // a refusal was reported for this document: a frame that keeps trying is told once
  // A popup's.
  WindowNavigation* opener_ = nullptr;
  std::vector<WindowNavigation*> popups_;
  std::string opened_from_;  // the origin of the frame that asked for it, which about:blank takes
  bool shown_ = false;       // it has shown a document of its own
  std::string title_;
  Timer closing_;
};

}  // namespace virel
