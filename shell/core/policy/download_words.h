// The words of a window's download bar, in the client's language: the question before a download
// is written, its progress, its end, and the buttons (with GTK-style mnemonics, "_Save"). Every
// backend shows the same texts.
//
//   download_question(Language::english, "virel.tarvelin.cn", "report.pdf")
//       == "virel.tarvelin.cn wants to download “report.pdf”"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/policy/download_files.h"  // DownloadFailure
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
// The question when the engine does not say which site started the download.
std::string download_question_of_page(Language language, std::string_view file);
// `received` is the size written so far, as download_size() writes it.
std::string download_progress(Language language, std::string_view file, std::string_view received);
// A size as desktops write it, in decimal units with one decimal: "512 bytes", "1.2 MB".
std::string download_size(Language language, std::uint64_t bytes);
std::string download_done(Language language, std::string_view file);
std::string download_failed(Language language, std::string_view file, std::string_view reason);

// A button's label as a screen reader says it: without its mnemonic ("关闭(_L)" is "关闭", "C_lose"
// is "Close").
std::string spoken_label(std::string_view label);

std::string download_failure_reason(DownloadFailure failure, Language language);

}  // namespace virel
