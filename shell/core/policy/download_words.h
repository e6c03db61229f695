// The words of a window's download bar, in the client's language: the question before a download
// is written, its progress, its end, and the buttons (with GTK-style mnemonics, "_Save"). Every
// backend shows the same texts.
//
//   download_question(Language::english, "virel.tarvelin.cn", "report.pdf")
//       == "virel.tarvelin.cn wants to download “report.pdf”"
#pragma once

#include <string>
#include <string_view>

#include "core/policy/load_failure.h"

namespace virel {

struct DownloadButtons {
  std::string save;
  std::string cancel;
  std::string open_folder;
  std::string close;
};
DownloadButtons download_buttons(Language language);

// The site a question names: the origin of the page's address, without "https://" ("?" for an
// address that is none).
std::string download_site(std::string_view page_address);
std::string download_question(Language language, std::string_view site, std::string_view file);
// `received` is the size written so far, as the desktop writes sizes ("1.2 MB").
std::string download_progress(Language language, std::string_view file, std::string_view received);
std::string download_done(Language language, std::string_view file);
std::string download_failed(Language language, std::string_view file, std::string_view reason);

// Why a download failed, in the words a person can act on.
enum class DownloadFailure {
  network,        // the connection broke or timed out
  server,         // the server refused or answered wrongly
  disk_full,
  access_denied,  // the folder cannot be written
  name_too_long,
  too_large,      // for the file system
  blocked,        // by a virus check or a policy
  shut_down,      // the window closed first
  other,
};
std::string download_failure_reason(DownloadFailure failure, Language language);

}  // namespace virel
