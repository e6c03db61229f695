/*
 * Pins the exact text the download functions return in English and Chinese: questions, progress,
 * outcomes, sizes, spoken labels and site names. The first three tests each run a table of results
 * and expected texts through one loop, so a new wording needs only a new row. The last test
 * compares no wording. It walks both languages and checks that the failure reasons differ from one
 * another and that the button mnemonics do not collide.
 */
#include "core/policy/download_words.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <set>

namespace virel {
namespace {

constexpr Language kLanguages[] = {Language::chinese, Language::english};

TEST(DownloadWords, TheTextsNameTheSiteAndTheFileInBothLanguages) {
  const std::pair<std::string, std::string> cases[] = {
      {download_question(Language::english, "virel.tarvelin.cn", "report.pdf"),
       "virel.tarvelin.cn wants to download “report.pdf”"},
      {download_question(Language::chinese, "virel.tarvelin.cn", "作业.pdf"),
       "virel.tarvelin.cn 想要下载“作业.pdf”"},
      {download_progress(Language::english, "a.zip", "1.2 MB"), "Downloading “a.zip” (1.2 MB)"},
      {download_progress(Language::chinese, "a.zip", "1.2 MB"), "正在下载“a.zip”（1.2 MB）"},
      {download_done(Language::english, "a.zip"), "Downloaded “a.zip”"},
      {download_failed(Language::chinese, "a.zip", "磁盘空间不足"), "“a.zip”下载失败：磁盘空间不足"},
      // A name that looks like a placeholder stays what it is.
      {download_failed(Language::english, "{}.txt", "x"), "Downloading “{}.txt” failed: x"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);
}

TEST(DownloadWords, SizesAndSpokenLabelsReadAsADesktopWritesThem) {
  // The unit is chosen by the rounded figure: 999'949 gives 999.949 and prints as 999.9 kB, while
  // 999'950 would round to 1000.0 and so moves up to MB. In labels a single underscore vanishes
  // and a doubled one leaves one. A bracketed mnemonic after other text is dropped whole, but
  // "(_x)" has nothing before it and keeps its brackets.
  const std::pair<std::string, std::string> cases[] = {
      {download_size(Language::english, 0), "0 bytes"},
      {download_size(Language::english, 1), "1 byte"},
      {download_size(Language::chinese, 999), "999 字节"},
      {download_size(Language::english, 1000), "1.0 kB"},
      {download_size(Language::english, 1'234'567), "1.2 MB"},
      {download_size(Language::english, 999'949), "999.9 kB"},
      {download_size(Language::english, 999'950), "1.0 MB"},  // never "1000.0 kB"
      {download_size(Language::english, 5'000'000'000), "5.0 GB"},
      {download_size(Language::english, UINT64_MAX), "18.4 EB"},
      {download_question_of_page(Language::english, "a.pdf"), "A page in this window wants to download “a.pdf”"},
      {spoken_label("关闭(_L)"), "关闭"},
      {spoken_label("C_lose"), "Close"},
      {spoken_label("_Save"), "Save"},
      {spoken_label("a__b"), "a_b"},
      {spoken_label("(_x)"), "(x)"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);
}

TEST(DownloadWords, TheSiteIsThePagesOriginWithoutTheUsualScheme) {
  // Only https is left out, so a plain http site shows its scheme. A port stays, the path and
  // query go, and text without an origin gives "?" rather than an empty name.
  const std::pair<const char*, const char*> cases[] = {
      {"https://virel.tarvelin.cn/lesson/3?x=1", "virel.tarvelin.cn"},
      {"https://virel.tarvelin.cn:8443/", "virel.tarvelin.cn:8443"},
      {"http://virel.localhost/", "http://virel.localhost"},
      {"", "?"},
      {"not an address", "?"},
  };
  for (const auto& [page, site] : cases) EXPECT_EQ(download_site(page), site) << page;
}

TEST(DownloadWords, EveryFailureHasItsOwnReasonAndEveryButtonItsMnemonic) {
  constexpr DownloadFailure kFailures[] = {
      DownloadFailure::network,   DownloadFailure::server,  DownloadFailure::disk_full,
      DownloadFailure::access_denied, DownloadFailure::name_too_long, DownloadFailure::too_large,
      DownloadFailure::blocked,   DownloadFailure::shut_down, DownloadFailure::other};
  for (Language language : kLanguages) {
    std::set<std::string> reasons;
    for (DownloadFailure failure : kFailures) reasons.insert(download_failure_reason(failure, language));
    // The set drops duplicates, so two failures sharing a text would leave fewer than nine
    // entries.
    EXPECT_EQ(reasons.size(), std::size(kFailures));
    const DownloadButtons buttons = download_buttons(language);
    std::set<char> keys;
    for (const std::string& label : {buttons.save, buttons.cancel, buttons.open_folder, buttons.close}) {
      const std::size_t mark = label.find('_');
      // This has to stop the test before the index below: npos + 1 wraps to 0, and the first
      // letter would pass for the key.
      ASSERT_NE(mark, std::string::npos) << label;
      // Lower case makes "_Save" and "_save" count as one key. The cast is needed because
      // std::tolower is undefined for negative values, which bytes of UTF-8 text can be where char
      // is signed.
      keys.insert(static_cast<char>(std::tolower(static_cast<unsigned char>(label[mark + 1]))));
    }
    EXPECT_EQ(keys.size(), 4u) << "two buttons share a key";
  }
}

}  // namespace
}  // namespace virel
