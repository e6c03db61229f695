// What a window does when its page cannot be shown, and the keys that reload it: one state machine
// per window. The backend reads the engine's events into the calls below and nothing else; the
// machine acts through the window's primitives, on the core's clock.
//
// - A main-frame load that fails (no network, a name that does not resolve, a refused, reset or
//   timed-out connection, an untrusted certificate), or a server error (5xx) answering the start
//   address, puts the client's failure page in its place. That page retries the address it
//   replaced by itself after 2, 4, 8, 16 and 32 s, then every minute (never for a certificate), at
//   once when the network comes back, and when the person presses its Retry. A load that the
//   engine hands over as a download is no failure: the page stays.
// - A content process that ends is reloaded once; when it ends again within 30 s, the failure page
//   shows instead. An end the client asked for (Reload on a stuck page, in this window or in one
//   sharing its process) is no crash.
// - A page that stops answering gets the question Wait / Reload after a short grace, never while
//   another modal dialog of the window is open (a page's dialog, the print dialog, a file chooser,
//   another question): then it waits for the dialog to close. Wait asks again 10 s later if the
//   page still does not answer; the question goes when the page answers or another document loads.
// - The window's keys reload (on the failure page: retry) and walk the history, once per press and
//   never in the middle of an input method's composition.
//
//   PageRecovery recovery(window, clock, Language::chinese, "https://virel.tarvelin.cn/index.html", false);
//   recovery.load_started("https://virel.tarvelin.cn/index.html", false);
//   recovery.load_failed(FailureKind::connection_refused);    // window.show_page(failure page)
//   clock.advance(2s);                                         // window.navigate(the start address)
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/clock.h"
#include "core/policy/content_recovery.h"
#include "core/policy/load_failure.h"
#include "core/policy/window_keys.h"
#include "core/policy/window_primitives.h"

namespace virel {

// A key press of the window, as the backend reads it before the page sees it.
struct KeyPress {
  KeyChord chord;
  bool repeat = false;     // the key was down already: the system repeats a key that is held
  bool composing = false;  // an input method is composing text, which the key belongs to
};

struct KeyOutcome {
  bool taken = false;  // the window takes the key: neither the page nor the engine sees it
  // What the backend carries out itself (print, find, zoom), and takes the key if it can; reloads
  // and the history are done already.
  std::optional<KeyAction> carry_out;
};

// How an engine tells that the page does not answer.
enum class Unresponsive {
  until_responsive,  // once, and responsive() when the page answers again
  repeated,          // again every few seconds while the page stays silent, and nothing when it answers
};

// What the window does once the engine itself (its browser process) has ended under it.
struct EngineEnd {
  bool recreate = false;  // a new engine and web view, which open `address`; else the client ends
  std::string address;
};

class PageRecovery {
 public:
  PageRecovery(WindowPrimitives& window, Clock& clock, Language language, std::string start_address,
               bool zoom_hotkeys);
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

  // Loads of the main frame. `our_page`: the load of the page that show_page() asked for.
  void load_started(std::string_view address, bool our_page);
  // The load's document answered with this HTTP status. True when the window does not show that
  // answer (a server error on the start address): where it can, the backend stops the load.
  bool load_answered(int http_status);
  void load_committed(std::string_view address, bool our_page);  // a new document is shown
  void load_finished();
  // Nothing: the load was stopped on purpose (a newer load, one cancelled, a response not shown).
  // `network_available`: the system's network as the engine failed. True when the failure page
  // takes the failed page's place.
  bool load_failed(std::optional<FailureKind> kind, bool network_available = true);
  // The load under way goes on at another address (the retry still opens the one asked for).
  void load_redirected(std::string_view address);
  // The engine hands an answer at `address` to a download: when that is the load under way, the
  // page stays.
  void load_became_download(std::string_view address);
  // A navigation of the page is to be decided: true for the Retry address, which the backend
  // cancels (and which retries only while the failure page shows).
  bool navigation_requested(std::string_view address);
  void network_changed(bool available);

  // The page's content process ended. `ended_by_client`: the engine says the client ended it.
  void content_process_ended(bool ended_by_client);
  void unresponsive(Unresponsive report);
  void responsive();
  // A modal dialog over the window opened or closed: a page's dialog, the print dialog, a file
  // chooser, a question of another machine. Reported in pairs.
  void modal_opened();
  void modal_closed();
  // The engine ended with every web view of it (the Windows engine's browser process); it is
  // recreated once, and a second end ends the client as a failed setup does.
  EngineEnd engine_ended();

  KeyOutcome key_pressed(const KeyPress& press);
  // Reloads the page; on the failure page, retries the address it replaced.
  void reload(bool bypass_cache);
  // The window is closing: nothing is retried or asked any more.
  void closed();

  bool showing_failure_page() const { return showing_; }
  // The page the window shows: the address behind the failure page while that shows.
  std::string page_address() const;

 private:
  struct Load {
    std::string address;  // asked for
    std::string at;       // after the redirects
    bool our_page = false;
    bool start_address = false;
    int refused_status = 0;  // a server error that the window does not show
    bool download = false;
  };
  struct Replaced {
    LoadFailure failure;
    std::string address;
  };

  void show_failure(const LoadFailure& failure, std::string address);
  void retry();
  void retry_from_loop();
  void ask_if_silent();
  void ask();
  void answered(std::optional<std::size_t> answer);
  void stop_asking();

  WindowPrimitives& window_;
  Clock& clock_;
  Language language_;
  std::string start_address_;
  bool zoom_hotkeys_;

  std::optional<Load> load_;          // the main-frame load under way
  std::optional<Replaced> replaced_;  // what the failure page stands for
  bool showing_ = false;              // the document is the failure page
  std::string page_;                  // the address of the last document of a page
  unsigned attempts_ = 0;             // automatic retries since a page last loaded
  Timer retry_timer_;

  ContentEnds ends_;
  bool ending_ = false;  // this window asked its content process to end
  bool engine_recreated_ = false;

  bool silent_ = false;         // the page does not answer, as far as the engine said
  bool until_told_ = false;     // and the engine says when it answers again
  unsigned reports_ = 0;        // reports of a repeating engine since the last question
  std::size_t modals_ = 0;      // other modal dialogs open over the window
  bool held_ = false;           // the question waits for them to close
  QuestionId question_ = 0;
  Timer ask_timer_;
};

}  // namespace virel
