// Where a download is written and under which name. Pure functions, which the window's download
// machine (window_downloads.h) asks.
//
//   download_folder("/home/ada/Downloads", "/home/ada") == "/home/ada/Downloads"
//   download_folder(std::nullopt, "/home/ada") == "/home/ada/Downloads"    // never the home folder
//   download_file_name("../../.bashrc") == "bashrc"
//   unique_download_name("report.pdf", exists) == "report (1).pdf"          // when report.pdf exists
//   windows_file_name("con.txt") == "_con.txt"
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace virel {

// The desktop's download folder (XDG_DOWNLOAD_DIR), unless it is missing, relative, or the home
// folder itself (as it is when no download folder is configured): then `home`/Downloads.
std::filesystem::path download_folder(const std::optional<std::filesystem::path>& configured,
                                      const std::filesystem::path& home);

// The name a download is saved under: the last part of the suggested name (a server or page may
// suggest "../../x" or "C:\x"), without control characters or text-direction overrides, leading
// dots (no hidden files) or trailing dots and spaces, at most 200 bytes of whole UTF-8 characters
// with its extension kept; "download" when nothing is left.
std::string download_file_name(std::string_view suggested);

// A download_file_name() as Windows can hold it: the characters Windows refuses in a name
// (<>:"|?*) become "_", so that "a.txt:x" never writes into a hidden stream of "a.txt"; a device
// name ("CON", "nul.txt", "COM1.log"), which Windows opens as the device, gets a "_" in front.
std::string windows_file_name(std::string_view name);

// The first of "name.ext", "name (1).ext", "name (2).ext" ... that `taken` refuses.
std::string unique_download_name(std::string_view name, const std::function<bool(std::string_view)>& taken);

// The suffix of a download's file while it is written; it gets its name only when complete.
inline constexpr std::string_view kPartialSuffix = ".part";

}  // namespace virel
