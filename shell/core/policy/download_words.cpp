/*
 * Puts a download's names, sizes and failures into the Chinese or English words that the download
 * bar shows. The sentences keep both languages side by side in a Words value: in() picks one and
 * fill() puts the names into its "{}" slots. download_site() and download_size() produce pieces
 * that fit the `site` and `received` slots, and download_failure_reason() one for `reason`. The
 * functions share no state, so they can be called in any order.
 */
#include "core/policy/download_words.h"

#include <iterator>

#include "core/base/url.h"

namespace virel {
namespace {

struct Words {
  const char* chinese;
  const char* english;
};

// The view points at the chosen literal, not into `words`, so it outlives the call. A Words made
// from a temporary string's characters would leave it dangling.
std::string_view in(Language language, Words words) {
  return language == Language::chinese ? words.chinese : words.english;
}

// `pattern` with its first "{}" replaced by `a` and its second by `b`.
std::string fill(std::string_view pattern, std::string_view a, std::string_view b = {}) {
  std::string out;
  int filled = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Inserted text is not scanned again, because `i` walks the pattern alone: a file named
    // "{}.txt" shows as it is. A third "{}" would be copied literally, and a second one without
    // `b` becomes empty.
    if (pattern.compare(i, 2, "{}") == 0 && filled < 2) {
      out += filled++ == 0 ? a : b;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace

DownloadButtons download_buttons(Language language) {
  if (language == Language::chinese) return {"保存(_S)", "取消(_C)", "打开文件夹(_O)", "关闭(_L)"};
  return {"_Save", "_Cancel", "_Open folder", "C_lose"};
}

std::string download_site(std::string_view page_address) {
  const Result<Url> url = Url::parse(page_address);
  if (!url) return "?";
  const std::string origin = url->ascii_origin();
  return origin.starts_with("https://") ? origin.substr(8) : origin;
}

std::string download_question(Language language, std::string_view site, std::string_view file) {
  // Slots are filled by position, so both languages have to name the site first and the file
  // second.
  return fill(in(language, {"{} 想要下载“{}”", "{} wants to download “{}”"}), site, file);
}

std::string download_question_of_page(Language language, std::string_view file) {
  return fill(in(language, {"此窗口中的网页想要下载“{}”", "A page in this window wants to download “{}”"}), file);
}

std::string download_progress(Language language, std::string_view file, std::string_view received) {
  return fill(in(language, {"正在下载“{}”（{}）", "Downloading “{}” ({})"}), file, received);
}

std::string download_size(Language language, std::uint64_t bytes) {
  if (bytes < 1000) {
    return std::to_string(bytes) + std::string(in(language, {" 字节", bytes == 1 ? " byte" : " bytes"}));
  }
  static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  // Tenths of the largest unit that leaves at most 999.9 of it, rounded to the nearest tenth.
  std::size_t index = 0;
  std::uint64_t tenth = 100;  // bytes in a tenth of a kB
  // Rounds half up by looking at the remainder; adding half a unit to `bytes` first could overflow
  // near the top of the 64-bit range.
  auto tenths = [&] { return bytes / tenth + (bytes % tenth >= tenth / 2 ? 1 : 0); };
  // Tests the rounded value: 999,950 bytes round to 10000 tenths of a kB, so they move on and show
  // as "1.0 MB", not "1000.0 kB". The bound on `index` stops at EB, where `tenth` is 10^17 and
  // still fits in 64 bits.
  while (index + 1 < std::size(kUnits) && tenths() >= 10000) {
    tenth *= 1000;
    ++index;
  }
  const std::uint64_t shown = tenths();
  return std::to_string(shown / 10) + "." + std::to_string(shown % 10) + " " + kUnits[index];
}

// Going byte by byte is sound in UTF-8, where no byte of a multi-byte character equals an ASCII
// '(' or '_'.
std::string spoken_label(std::string_view label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    // "(_L)" after other words is a mnemonic of its own, which speech leaves out.
    if (label[i] == '(' && i + 3 < label.size() && label[i + 1] == '_' && label[i + 3] == ')' && i > 0) {
      i += 3;
      continue;
    }
    if (label[i] == '_') {
      // A doubled underscore stands for a literal one: "a__b" gives "a_b". The character is added
      // before `i` moves, since both tests look at the same next byte.
      if (i + 1 < label.size() && label[i + 1] == '_') out += '_';
      if (i + 1 < label.size() && label[i + 1] == '_') ++i;
      continue;
    }
    out += label[i];
  }
  return out;
}

std::string download_done(Language language, std::string_view file) {
  return fill(in(language, {"已下载“{}”", "Downloaded “{}”"}), file);
}

std::string download_failed(Language language, std::string_view file, std::string_view reason) {
  return fill(in(language, {"“{}”下载失败：{}", "Downloading “{}” failed: {}"}), file, reason);
}

std::string download_failure_reason(DownloadFailure failure, Language language) {
  // `other` leaves the switch for the general text at the end, as would a value outside the
  // enumerators. The reasons start in lower case because download_failed() puts them after a
  // colon.
  switch (failure) {
    case DownloadFailure::network:
      return std::string(in(language, {"网络连接中断", "the network connection was lost"}));
    case DownloadFailure::server:
      return std::string(in(language, {"服务器没有提供这个文件", "the server did not deliver the file"}));
    case DownloadFailure::disk_full:
      return std::string(in(language, {"磁盘空间不足", "the disk is full"}));
    case DownloadFailure::access_denied:
      return std::string(in(language, {"无法写入下载文件夹", "the download folder cannot be written"}));
    case DownloadFailure::name_too_long:
      return std::string(in(language, {"文件名太长", "the file name is too long"}));
    case DownloadFailure::too_large:
      return std::string(in(language, {"文件太大，磁盘无法保存", "the file is too large for the disk"}));
    case DownloadFailure::blocked:
      return std::string(in(language, {"文件被安全检查阻止", "the file was blocked by a security check"}));
    case DownloadFailure::shut_down:
      return std::string(in(language, {"窗口已关闭", "the window was closed"}));
    case DownloadFailure::other:
      break;
  }
  return std::string(in(language, {"未知错误", "an unknown error"}));
}

}  // namespace virel
