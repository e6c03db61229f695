/*
 * Decides which downloads of a window may be saved, writes them under partial names until they are
 * complete, and shows their state on the window's strip. Requests and menu choices are remembered
 * first; when the engine starts a download, the newest one with its address decides whether it is
 * saved at once or asked about. A saved download claims its files, lets the engine write, and
 * takes its final name at the end. It reports back through owner_, which is cleared when the
 * window closes, so that a download already being written can finish without it. The strip is
 * shared: an open question goes before any status.
 */
#include "core/policy/window_downloads.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "core/base/url.h"
#include "core/policy/download_policy.h"
#include "core/policy/download_words.h"

namespace virel {
namespace {

// Requests remembered for the downloads they may become; most requests become none.
constexpr std::size_t kMostRemembered = 32;
// Names tried before a download gives up: more would mean the folder is being filled as we look.
constexpr int kMostAttempts = 100;

// Goes through char8_t because std::filesystem::path then reads the bytes as UTF-8 on every
// platform; a plain char string would be read in the native narrow encoding, which on Windows may
// be another one.
std::filesystem::path as_path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string as_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
// `name` must be a bare file name: the path operator would let an absolute one replace the folder.
std::string join(const std::string& folder, std::string_view name) {
  return as_utf8(as_path(folder) / as_path(std::string(name)));
}

// Requests and downloads are both stripped this way before they are compared, so a fragment
// present on one side only does not keep them apart. Without a '#', find() gives npos and the
// whole address is kept.
std::string without_fragment(const std::string& address) { return address.substr(0, address.find('#')); }

// A folder as an address the desktop opens: "file:///home/ada/Downloads", "file:///C:/Users/ada/Downloads".
std::string folder_address(const std::string& folder) {
  std::string path = folder;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (!path.starts_with("/")) path = "/" + path;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  // Works byte by byte on the UTF-8 text: a space (0x20) becomes %20, and "é" (C3 A9) becomes
  // %C3%A9. The byte must be unsigned, since a negative one would index outside kHex.
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("-._~/:").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> site_of(const std::optional<std::string>& frame) {
  if (!frame || !Url::parse(*frame)) return std::nullopt;
  return download_site(*frame);
}

}  // namespace

Download::Download(WindowDownloads& owner, EngineDownload& engine, DownloadStart start, std::string name)
    : owner_(&owner), engine_(&engine), files_(owner.desktop_.download_files()), start_(std::move(start)),
      wanted_(std::move(name)), name_(wanted_) {}

// Reports that come before the download is saved or after it has ended are dropped.
void Download::progress(std::uint64_t received) {
  if (state_ != State::writing) return;
  received_ = received;
  if (owner_ != nullptr) owner_->changed(*this, true);
}

// Looks for a free name, then claims it, since another program may take it between the two steps.
// The claim covers the partial file and one file per engine suffix: two suffixes make three
// claims. Only the partial name is claimed; the final one is settled in finished().
void Download::save() {
  const DownloadFolders folders = files_.folders();
  folder_ = as_utf8(download_folder(folders.configured ? std::optional(as_path(*folders.configured)) : std::nullopt,
                                    as_path(folders.home)));
  if (const FileStep made = files_.make_folder(folder_); !made.ok()) {
    return end_failed(made.outcome == FileStep::Outcome::taken ? DownloadFailure::access_denied : made.failure);
  }
  for (int attempt = 0; attempt < kMostAttempts; ++attempt) {
    const std::string name = unique_download_name(wanted_, [&](std::string_view candidate) {
      const std::string target = join(folder_, candidate);
      // A name whose partial file exists counts as taken too, so that two downloads running at
      // once do not aim for the same final name.
      if (files_.taken(target) || files_.taken(target + std::string(kPartialSuffix))) return true;
      return std::any_of(start_.engine_suffixes.begin(), start_.engine_suffixes.end(), [&](const std::string& suffix) {
        return files_.taken(target + std::string(kPartialSuffix) + suffix);
      });
    });
    const std::string partial = join(folder_, name) + std::string(kPartialSuffix);
    std::vector<std::string> claims{partial};
    for (const std::string& suffix : start_.engine_suffixes) claims.push_back(partial + suffix);
    const FileStep claimed = files_.claim(claims);
    if (claimed.outcome == FileStep::Outcome::taken) continue;  // taken since we looked
    if (!claimed.ok()) return end_failed(claimed.failure);
    name_ = name;
    partial_ = partial;
    // The state and the partial path are set before write_to(), so that an engine reporting from
    // within that call finds a download being written; finished() would treat a waiting one as
    // failed.
    state_ = State::writing;
    if (owner_ != nullptr) owner_->changed(*this, false);
    engine_->write_to(partial_);
    return;
  }
  end_failed(DownloadFailure::other);
}

void Download::finished() {
  if (state_ == State::waiting) return failed(DownloadFailure::other);  // no engine ends one it has nowhere to write
  if (state_ != State::writing) return;
  // The engine has ended by itself, so end_failed() below must find no engine to cancel.
  engine_ = nullptr;
  std::string name = name_;
  for (int attempt = 0; attempt < kMostAttempts; ++attempt) {
    const FileStep named = files_.give_name(partial_, join(folder_, name));
    // Something took the final name while the download ran. The finished data stays in the partial
    // file while another name is chosen and tried.
    if (named.outcome == FileStep::Outcome::taken) {
      name = unique_download_name(wanted_, [&](std::string_view candidate) {
        const std::string target = join(folder_, candidate);
        return files_.taken(target) || files_.taken(target + std::string(kPartialSuffix));
      });
      continue;
    }
    for (const std::string& suffix : start_.engine_suffixes) files_.release(partial_ + suffix);
    if (!named.ok()) {
      files_.release(partial_);
      return end_failed(named.failure);
    }
    name_ = name;
    return end(State::done);
  }
  files_.release(partial_);
  for (const std::string& suffix : start_.engine_suffixes) files_.release(partial_ + suffix);
  end_failed(DownloadFailure::other);
}

// The engine's own report that it stopped, so the engine is not cancelled back. No reason means
// cancelled. The files are released only if save() had claimed them.
void Download::failed(std::optional<DownloadFailure> reason) {
  if (state_ == State::done || state_ == State::failed) return;
  const bool was_saved = state_ == State::writing;
  engine_ = nullptr;
  if (was_saved) {
    files_.release(partial_);
    for (const std::string& suffix : start_.engine_suffixes) files_.release(partial_ + suffix);
  }
  // A download the person never let through ends unseen, as does one cancelled.
  if (!was_saved || !reason) {
    state_ = State::failed;
    if (owner_ != nullptr) owner_->forget(*this);
    return;
  }
  failure_ = reason;
  end(State::failed);
}

void Download::cancel() {
  if (state_ == State::done || state_ == State::failed) return;
  EngineDownload* engine = engine_;
  const bool was_saved = state_ == State::writing;
  state_ = State::failed;
  engine_ = nullptr;
  if (was_saved) {
    files_.release(partial_);
    for (const std::string& suffix : start_.engine_suffixes) files_.release(partial_ + suffix);
  }
  if (owner_ != nullptr) owner_->forget(*this);
  if (engine != nullptr) engine->cancel();  // may report its end at once, which finds it ended
}

// For failures on our side, while the engine may still be running. The state is final before the
// engine is cancelled, so a failed() that it reports from within cancel() returns early and the
// reason set here stands.
void Download::end_failed(DownloadFailure failure) {
  EngineDownload* engine = engine_;
  engine_ = nullptr;
  failure_ = failure;
  end(State::failed);
  if (engine != nullptr) engine->cancel();
}

void Download::end(State state) {
  state_ = state;
  if (owner_ == nullptr) return;
  owner_->changed(*this, false);
  owner_->forget(*this);
}

WindowDownloads::WindowDownloads(WindowPrimitives& window, DesktopPrimitives& desktop, Language language)
    : window_(&window), desktop_(desktop), language_(language) {}

// Downloads are shared with the caller of started() and may outlive this object; closing clears
// their owner_ first.
WindowDownloads::~WindowDownloads() { window_closed(); }

void WindowDownloads::remember(Remembered remembered) {
  remembered_.push_back(std::move(remembered));
  if (remembered_.size() > kMostRemembered) remembered_.erase(remembered_.begin());
}

// The number of the latest input is kept with the request, so that a click made afterwards is not
// the one this request uses up.
void WindowDownloads::request(DownloadRequest request) {
  remember({without_fragment(request.address), std::move(request.frame), request.user_gesture, false, gestures_.latest()});
}

void WindowDownloads::person_input() { gestures_.input(); }

// Choosing to save in the menu is consent in itself: started() lets it through without using up a
// gesture.
void WindowDownloads::saving_from_menu(std::string address) {
  remember({without_fragment(address), std::nullopt, false, true, gestures_.latest()});
}

std::shared_ptr<Download> WindowDownloads::started(EngineDownload& engine, DownloadStart start) {
  // Copied out before `start` is moved into the download below.
  const std::string address = without_fragment(start.address);
  std::string name = download_file_name(start.suggested_name);
  if (desktop_.download_files().folders().windows_names) name = windows_file_name(name);
  auto download = std::make_shared<Download>(*this, engine, std::move(start), std::move(name));

  // The latest request of that address is the one that became this download; its consent is used
  // up with it.
  bool allowed = false;
  const auto found = std::find_if(remembered_.rbegin(), remembered_.rend(),
                                  [&](const Remembered& r) { return r.address == address; });
  // One click lets one download through. If input 3 led to two requests, the first download to
  // start uses 3, and for the second use(3) is false, so the person is asked.
  if (found != remembered_.rend()) {
    download->site_ = site_of(found->frame);
    if (found->from_menu) {
      allowed = true;
    } else if (found->user_gesture && gestures_.use(found->input)) {
      allowed = true;
    }
    // A reverse iterator's base() is one place further on: for index 1, found.base() is index 2
    // and next(found).base() is index 1, the entry to erase.
    remembered_.erase(std::next(found).base());
  }

  downloads_.push_back(download);
  if (window_ == nullptr) {
    download->cancel();
  } else if (allowed) {
    download->save();
  } else if (questions_.size() >= kMostQuestions) {
    download->cancel();
  } else {
    questions_.push_back(download);
    // Only the first question is drawn here; later ones wait in the queue until answered() or
    // forget() shows the next.
    if (questions_.size() == 1) show();
  }
  return download;
}

void WindowDownloads::window_closed() {
  window_ = nullptr;
  // The lists are moved out and every owner_ cleared before anything is cancelled; otherwise
  // cancel() would call forget() and change the queue during the loop. Only downloads still
  // waiting for an answer are cancelled. A second call finds both lists empty.
  std::vector<std::shared_ptr<Download>> downloads = std::move(downloads_);
  std::deque<std::shared_ptr<Download>> questions = std::move(questions_);
  downloads_.clear();
  questions_.clear();
  for (const auto& download : downloads) download->owner_ = nullptr;
  for (const auto& download : questions) download->cancel();
}

void WindowDownloads::changed(const Download& download, bool progress_only) {
  // Progress redraws the strip only for the download it already shows, so several at once do not
  // fight over it and a closed strip stays closed. A start or an end takes the strip over.
  if (window_ == nullptr || (progress_only && status_of_ != &download)) return;
  status_of_ = &download;
  switch (download.state_) {
    case Download::State::writing:
      status_ = Shown{download_progress(language_, download.name_, download_size(language_, download.received_))};
      break;
    case Download::State::done:
      status_ = Shown{download_done(language_, download.name_), false, download.folder_};
      break;
    case Download::State::failed:
      status_ = Shown{download_failed(language_, download.name_,
                                      download_failure_reason(download.failure_.value_or(DownloadFailure::other),
                                                              language_)),
                      true};
      break;
    case Download::State::waiting:
      return;
  }
  show();
}

void WindowDownloads::forget(Download& download) {
  // Found out before the erasing, because afterwards the front is already the next question, which
  // then has to be drawn.
  const bool was_asked = !questions_.empty() && questions_.front().get() == &download;
  std::erase_if(questions_, [&](const auto& waiting) { return waiting.get() == &download; });
  std::erase_if(downloads_, [&](const auto& kept) { return kept.get() == &download; });
  if (status_of_ == &download && download.state_ == Download::State::failed && !download.failure_) {
    status_of_ = nullptr;
    status_.reset();
  }
  if (was_asked) show();
}

void WindowDownloads::show() {
  if (window_ == nullptr) return;
  const DownloadButtons words = download_buttons(language_);
  // A question hides the status without dropping it: status_ is kept and shows again once the
  // queue is empty.
  if (!questions_.empty()) {
    const Download& asked = *questions_.front();
    const std::string text = asked.site_ ? download_question(language_, *asked.site_, asked.name_)
                                         : download_question_of_page(language_, asked.name_);
    window_->show_strip({.text = text, .buttons = {words.cancel, words.save}, .asks = true},
                        [this](std::optional<std::size_t> button) { answered(true, button); });
    return;
  }
  if (!status_) return window_->hide_strip();
  std::vector<std::string> buttons{words.close};
  // Open folder goes in front, so button 0 means Open folder when there is a folder and Close when
  // there is none; answered() tells them apart by the same test.
  if (!status_->folder.empty()) buttons.insert(buttons.begin(), words.open_folder);
  window_->show_strip({.text = status_->text, .buttons = buttons, .failure = status_->failure},
                      [this](std::optional<std::size_t> button) { answered(false, button); });
}

void WindowDownloads::answered(bool question, std::optional<std::size_t> button) {
  if (question) {
    if (questions_.empty()) return;
    const std::shared_ptr<Download> asked = questions_.front();
    // Taken off the queue before save() or cancel(), since either may redraw the strip and would
    // otherwise show the answered question again. The local pointer keeps the download alive
    // meanwhile.
    questions_.pop_front();
    // Save is the second button; the first, Escape and anything else cancel.
    if (button == 1) {
      asked->save();
    } else {
      asked->cancel();
    }
    return show();
  }
  // Open folder, Close or Escape: the strip goes until another download starts or ends.
  if (button == 0 && status_ && !status_->folder.empty()) desktop_.open_outside(folder_address(status_->folder));
  status_.reset();
  status_of_ = nullptr;
  show();
}

}  // namespace virel
