/*
 * Chooses a download's folder and turns a suggested name into one to save under.
 * download_file_name() cleans the suggestion, windows_file_name() adapts that result to Windows,
 * and unique_download_name() numbers a name that is in use. Folders are compared as text, and
 * whether a name is in use is answered by the caller's `taken`.
 */
#include "core/policy/download_policy.h"

#include "core/base/text.h"

namespace virel {
namespace {

// The cap holds for download_file_name() alone; the " (1)" that unique_download_name() adds comes
// on top.
constexpr std::size_t kMaxNameBytes = 200;
constexpr std::size_t kMaxExtensionBytes = 16;

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// At most `limit` bytes of `text`, cut before a whole UTF-8 character.
std::string_view whole_characters(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte left out. While it continues a character the cut moves back: with
  // limit 200, a two-byte character at 199 and 200 is cut at 199.
  std::size_t end = limit;
  while (end > 0 && is_continuation(static_cast<unsigned char>(text[end]))) --end;
  return text.substr(0, end);
}

// U+202A..U+202E and U+2066..U+2069 reorder what follows them, so that "report\u202Efdp.exe" shows
// as "reportexe.pdf": a name must read as what it is.
std::string without_direction_controls(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Where fewer than two bytes follow, zero stands in and matches no control.
    const auto b1 = i + 2 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
    const auto b2 = i + 2 < name.size() ? static_cast<unsigned char>(name[i + 2]) : 0;
    if (static_cast<unsigned char>(name[i]) == 0xE2 &&
        ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9))) {
      i += 2;
      continue;
    }
    out += name[i];
  }
  return out;
}

}  // namespace

std::filesystem::path download_folder(const std::optional<std::filesystem::path>& configured,
                                      const std::filesystem::path& home) {
  if (configured && configured->is_absolute()) {
    const auto folder = configured->lexically_normal();
    const auto home_folder = home.lexically_normal();
    // lexically_normal() keeps a trailing slash, so "/home/ada/" would otherwise differ from
    // "/home/ada".
    auto without_slash = [](const std::filesystem::path& p) { return p.has_filename() ? p : p.parent_path(); };
    // Neither the home folder nor a whole drive's or file system's root is a download folder.
    const bool is_root = folder == folder.root_path();
    if (without_slash(folder) != without_slash(home_folder) && !is_root) return folder;
  }
  return home / "Downloads";
}

std::string download_file_name(std::string_view suggested) {
  const std::size_t slash = suggested.find_last_of("/\\");
  std::string_view last = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  std::string name;
  const bool valid = is_utf8(last);
  for (unsigned char c : last) {
    // In text that is not UTF-8, bytes from 0x80 up are dropped and the printable ASCII stays.
    if (c < 0x20 || c == 0x7f || (!valid && c >= 0x80)) continue;
    name += static_cast<char>(c);
  }
  name = without_direction_controls(name);
  // This comes after the controls are gone, since one standing before a dot would end this search
  // and leave the dot leading.
  const std::size_t first = name.find_first_not_of(". ");
  name = first == std::string::npos ? std::string() : name.substr(first);
  if (name.size() > kMaxNameBytes) {
    const std::size_t dot = name.rfind('.');
    // A last dot more than 16 bytes from the end starts no extension. A 250-byte ASCII name ending
    // in ".pdf" keeps its first 196 bytes and ".pdf".
    const std::string extension =
        dot != std::string::npos && name.size() - dot <= kMaxExtensionBytes ? name.substr(dot) : std::string();
    name = std::string(whole_characters(name, kMaxNameBytes - extension.size())) + extension;
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  // "..", "a/" and an empty suggestion end here.
  if (name.empty()) return "download";
  return name;
}

std::string windows_file_name(std::string_view name) {
  std::string out;
  for (char c : name) out += std::string_view("<>:\"|?*").find(c) == std::string_view::npos ? c : '_';
  // The device is named by the part before the first dot, trailing spaces aside.
  std::string_view stem = std::string_view(out).substr(0, out.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  static constexpr std::string_view kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  static constexpr std::string_view kNumbered[] = {"com", "lpt"};
  bool device = false;
  for (std::string_view d : kDevices) device = device || equals_ascii_case_insensitive(stem, d);
  for (std::string_view d : kNumbered) {
    if (stem.size() < 4 || !equals_ascii_case_insensitive(stem.substr(0, 3), d)) continue;
    // COM0..COM9, and the superscript digits ¹ ² ³ that Windows reads as digits too.
    const std::string_view number = stem.substr(3);
    // The whole remainder must be one digit, so "com1.log" is a device and "com10" is not.
    device = device || (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\u00B9" ||
             number == "\u00B2" || number == "\u00B3";
  }
  return device ? "_" + out : out;
}

std::string unique_download_name(std::string_view name, const std::function<bool(std::string_view)>& taken) {
  if (!taken(name)) return std::string(name);
  const std::size_t dot = name.rfind('.');
  // A leading dot starts no extension, and only the last dot counts: "b.tar.gz" becomes "b.tar
  // (1).gz".
  const bool has_extension = dot != std::string_view::npos && dot > 0;
  const std::string_view stem = has_extension ? name.substr(0, dot) : name;
  const std::string_view extension = has_extension ? name.substr(dot) : std::string_view();
  // The loop has no upper bound and ends only once `taken` returns false.
  for (unsigned n = 1;; ++n) {
    std::string candidate = std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace virel
