/*
 * Checks the rules that decide where a download goes and what it is called. The folder is chosen
 * first from the configured one and the home folder; a suggested name is then cleaned, cut to
 * length, made unique and, for Windows, freed of reserved forms. Each rule is a function of its
 * own, tested on values without touching a disk.
 */
#include "core/policy/download_policy.h"

#include <gtest/gtest.h>

#include <set>

namespace virel {
namespace {

TEST(DownloadPolicy, TheFolderIsTheDesktopsDownloadFolderButNeverTheHomeFolder) {
  using P = std::filesystem::path;
  // Absolute on every platform the tests run on.
  const P home = std::filesystem::current_path().root_path() / "home" / "ada";
  // The fallback for a folder that is missing, relative, the root or the home folder itself. Home
  // is also recognised when spelled with a trailing separator, "." or "x/..".
  const P downloads = home / "Downloads";
  const std::pair<std::optional<P>, P> cases[] = {
      {downloads, downloads},
      {home / "下载", home / "下载"},
      {home.root_path() / "data" / "incoming", home.root_path() / "data" / "incoming"},
      {std::nullopt, downloads},
      {home, downloads},  // what GLib reports when none is configured
      {home / "", downloads},
      {home / ".", downloads},
      {home / "x" / "..", downloads},
      {home.root_path(), downloads},
      {P("Downloads"), downloads},  // relative: not a folder of anyone's
  };
  for (const auto& [configured, expected] : cases) {
    EXPECT_EQ(download_folder(configured, home), expected) << configured.value_or("(none)");
  }
}

TEST(DownloadPolicy, SuggestedNamesLoseTheirPathAndWhatCouldHideOrHarm) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"report.pdf", "report.pdf"},
      {"课堂笔记 第1讲.docx", "课堂笔记 第1讲.docx"},
      {"../../escape.sh", "escape.sh"},
      {"/etc/cron.d/x", "x"},
      {"C:\\Windows\\evil.exe", "evil.exe"},
      {"a/b\\c.txt", "c.txt"},
      {".bashrc", "bashrc"},
      {"...", "download"},
      {"..", "download"},
      {"", "download"},
      {"dir/", "download"},
      {"name. . ", "name"},
      {"tab\there\x7f.txt", "tabhere.txt"},
      {"line\nbreak.txt", "linebreak.txt"},
      {std::string_view("nul\0byte.txt", 12), "nulbyte.txt"},
      {"bad\xff\xfeutf8.txt", "badutf8.txt"},
      {"report\u202Efdp.exe", "reportfdp.exe"},  // would show as "reportexe.pdf"
      {"a\u2066b\u2069.txt", "ab.txt"},
  };
  // Both kinds of slash cut the path, whatever the platform. If nothing is left after the
  // cleaning, as with "..." or "dir/", the name becomes "download".
  for (const auto& [suggested, expected] : cases) EXPECT_EQ(download_file_name(suggested), expected) << suggested;
}

TEST(DownloadPolicy, LongNamesAreCutAtWholeCharactersAndKeepTheirExtension) {
  std::string chinese;
  for (int i = 0; i < 100; ++i) chinese += "课";  // 300 bytes
  const std::string name = download_file_name(chinese + ".pdf");
  EXPECT_LE(name.size(), 200u);
  EXPECT_TRUE(name.ends_with("课.pdf")) << name;
  // Without the 4 bytes of ".pdf", what remains must be whole 3-byte characters. At most 65 fit
  // under the limit: 65 * 3 + 4 = 199 bytes.
  EXPECT_EQ((name.size() - 4) % 3, 0u);
  EXPECT_EQ(download_file_name(std::string(300, 'a')).size(), 200u);
}

TEST(DownloadPolicy, NamesAreMadeUniqueRatherThanOverwriting) {
  const std::set<std::string, std::less<>> taken{"report.pdf", "report (1).pdf", "notes", "archive.tar.gz", ".x"};
  // Stands in for asking the disk. For "report.pdf" both the plain name and "(1)" are taken, so
  // "(2)" is given. The number goes before the last extension only, and a leading dot does not
  // start one.
  const auto is_taken = [&](std::string_view name) { return taken.contains(name); };
  const std::pair<const char*, const char*> cases[] = {
      {"fresh.pdf", "fresh.pdf"},
      {"report.pdf", "report (2).pdf"},
      {"notes", "notes (1)"},
      {"archive.tar.gz", "archive.tar (1).gz"},
      {".x", ".x (1)"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(unique_download_name(name, is_taken), expected) << name;
}

TEST(DownloadPolicy, WindowsNamesLoseWhatWindowsReadsAsStreamsWildcardsOrDevices) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"report.pdf", "report.pdf"},
      {"作业:第1题.docx", "作业_第1题.docx"},
      {"a.txt:hidden", "a.txt_hidden"},  // otherwise a stream of a.txt
      {"what?<now>|\"*.txt", "what__now____.txt"},
      {"con", "_con"},
      {"CON.txt", "_CON.txt"},
      {"nul .tar.gz", "_nul .tar.gz"},
      {"Com1.log", "_Com1.log"},
      {"lpt9", "_lpt9"},
      {"com\u00B9.txt", "_com\u00B9.txt"},
      {"conin$", "_conin$"},
      {"console.txt", "console.txt"},
      {"com10.txt", "com10.txt"},
      {"lpt", "lpt"},
      {"auxiliary", "auxiliary"},
  };
  // Device names are matched without regard to case and on the part before the first dot, so "nul
  // .tar.gz" is caught while "com10.txt" is not. Forbidden characters are replaced one for one,
  // and a device name gets a leading underscore.
  for (const auto& [name, expected] : cases) EXPECT_EQ(windows_file_name(name), expected) << name;
}

}  // namespace
}  // namespace virel
