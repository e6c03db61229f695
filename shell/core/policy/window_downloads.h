// A window's downloads, from the engine's start of each to its end, and the strip along the bottom
// of the window that asks about them and shows how they go.
//
// Consent belongs to the request that started a download: a download is written at once only when
// the engine says a click or key of the person's started that very request (its own user-gesture
// flag, which a frame gets only from input of its own), and each click or key press lets one
// download through; the person's choice of "Save image as" or "Download linked file" from the
// context menu is theirs too. Every other download waits for Save or Cancel on the strip, naming
// the site of the frame that asked. An engine that reports no such flag gets every download of a
// page asked about.
//
// On disk a download is written under "<name>.part" (and the engine's own names beside it), all
// claimed before the engine writes, and gets its name only when complete, without replacing
// anything (download_files.h).
//
//   auto download = window.downloads().started(engine_download, {.address = uri, .suggested_name = name});
//   download->progress(bytes);   // as the engine writes
//   download->finished();        // or download->failed(DownloadFailure::network)
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/policy/download_files.h"
#include "core/policy/load_failure.h"  // Language
#include "core/policy/person_gestures.h"
#include "core/policy/window_primitives.h"

namespace virel {

// One download as the backend's engine holds it. The core calls it until the download ends.
class EngineDownload {
 public:
  virtual ~EngineDownload() = default;
  // The engine writes the download to `path`.
  virtual void write_to(const std::string& path) = 0;
  // The engine stops the download and drops what it wrote; its end is reported as failed().
  virtual void cancel() = 0;
};

// A request of a page that may become a download, as the engine reports it before it knows.
struct DownloadRequest {
  std::string address;
  // The address of the document that made the request, as far as the engine says (its referrer).
  std::optional<std::string> frame;
  bool user_gesture = false;  // the engine's own flag: a click or key of the person's started it
};

struct DownloadStart {
  std::string address;         // what is downloaded
  std::string suggested_name;  // by the server or the page: no more than a hint
  // Names the engine writes beside the path it is given ("<path>.wkdownload"): claimed too.
  std::vector<std::string> engine_suffixes;
};

class WindowDownloads;

// One download. The backend keeps it from the engine's start to the engine's end, which may come
// after the window has gone.
class Download {
 public:
  // What the engine has written so far.
  void progress(std::uint64_t received);
  // The engine wrote it all under the path it was given.
  void finished();
  // The engine gave up, or was told to (nothing: cancelled).
  void failed(std::optional<DownloadFailure> reason);

  Download(WindowDownloads& owner, EngineDownload& engine, DownloadStart start, std::string name);
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;

 private:
  friend class WindowDownloads;
  enum class State { waiting, writing, done, failed };
  // Claims a free name in the folder and lets the engine write there.
  void save();
  void cancel();
  void end(State state);
  void end_failed(DownloadFailure failure);

  WindowDownloads* owner_;  // null once the window has gone
  EngineDownload* engine_;  // null once the download has ended
  DownloadFiles& files_;
  DownloadStart start_;
  std::optional<std::string> site_;  // of the frame that asked, when the engine said
  std::string wanted_;      // the safe name
  std::string name_;        // the name claimed, then the name it was saved under
  std::string folder_;
  std::string partial_;     // claimed, with the engine's names beside it
  std::uint64_t received_ = 0;
  State state_ = State::waiting;
  std::optional<DownloadFailure> failure_;
};

class WindowDownloads {
 public:
  // A page that asks about more downloads than this at once has the rest cancelled.
  static constexpr std::size_t kMostQuestions = 8;

  WindowDownloads(WindowPrimitives& window, DesktopPrimitives& desktop, Language language);
  // As window_closed(): the window's strip is not called.
  ~WindowDownloads();
  WindowDownloads(const WindowDownloads&) = delete;
  WindowDownloads& operator=(const WindowDownloads&) = delete;

  // The engine's events, as the backend reads them.
  void request(DownloadRequest request);
  void person_input();  // a click or a key press in the page
  void saving_from_menu(std::string address);  // the person chose to save this from the context menu
  std::shared_ptr<Download> started(EngineDownload& engine, DownloadStart start);
  // The window is going: the downloads waiting for an answer are cancelled, those under way go on
  // without the strip. The window's primitives are not called any more.
  void window_closed();

 private:
  friend class Download;
  struct Remembered {
    std::string address;  // without its fragment
    std::optional<std::string> frame;
    bool user_gesture = false;
    bool from_menu = false;
    std::uint64_t input = 0;  // the person's latest input before it
  };
  void remember(Remembered remembered);
  // A download's state changed: the strip follows (behind a waiting question), though progress only
  // of the download it shows.
  void changed(const Download& download, bool progress_only);
  void show();
  void answered(bool question, std::optional<std::size_t> button);
  void forget(Download& download);

  WindowPrimitives* window_;  // null once closed
  DesktopPrimitives& desktop_;
  Language language_;
  std::vector<Remembered> remembered_;  // the latest last
  PersonGestures gestures_;  // each lets one download through
  std::vector<std::shared_ptr<Download>> downloads_;  // under way or waiting
  std::deque<std::shared_ptr<Download>> questions_;
  struct Shown {
    std::string text;
    bool failure = false;
    std::string folder;  // of a download done: Open folder
  };
  std::optional<Shown> status_;  // what the strip shows when no question waits
  const Download* status_of_ = nullptr;  // whose progress the status follows
};

}  // namespace virel
