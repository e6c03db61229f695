/*
 * Drives WindowDownloads with a fake engine, a recorded strip and a download folder held in
 * memory. A test reports input, requests or the menu's save and then starts a download, and the
 * machine either tells the engine where to write or asks on the strip. The test next plays the
 * engine through the Download it got back, and the person through strip.press(). Outcomes are read
 * from the engine's written_to and cancels, the strip's text and the folder's listing. Order
 * matters: a gesture counts only when the input came before the request and the request before the
 * start.
 */
#include "core/policy/window_downloads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "core/policy/download_words.h"
#include "fake_desktop.h"

namespace virel {
namespace {

using testing::FakeDesktop;
using testing::FakeWindow;
using testing::MemoryDownloadFiles;

const std::string kFiles = "https://virel.tarvelin.cn/files/";

// u8string() gives UTF-8 on every platform, where string() would use the narrow encoding of the
// system on Windows. Its characters are char8_t, a type of their own, hence the copy into a
// std::string.
std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
std::filesystem::path home() { return std::filesystem::path(testing::test_home()); }
// The path of `name` in the download folder, as the platform joins it.
std::string in_folder(std::string_view name) {
  // The name passes through a u8string so that the path reads its bytes as UTF-8 and not in the
  // system's narrow encoding.
  return utf8(home() / "Downloads" / std::filesystem::path(std::u8string(name.begin(), name.end())));
}

// One engine download: what the core asked of it.
class FakeEngine final : public EngineDownload {
 public:
  // Only notes the path and writes nothing. An empty written_to therefore means that the machine
  // has not let the download go ahead, which the tests use to tell a question from a save.
  void write_to(const std::string& path) override { written_to.push_back(path); }
  void cancel() override {
    // When the machine cancels from inside started(), download is still null because the result
    // has not been assigned yet. The count is then the only trace of the cancel, as for the ninth
    // question or a window already closed.
    ++cancels;
    // WebKitGTK reports the end of a cancelled download at once.
    if (download && report_cancel_at_once) download->failed(std::nullopt);
  }
  std::vector<std::string> written_to;
  unsigned cancels = 0;
  std::shared_ptr<Download> download;
  bool report_cancel_at_once = true;
};

class WindowDownloadsTest : public ::testing::Test {
 protected:
  // Starts a download of `file` under kFiles, as the engine does once it has a response.
  FakeEngine& start(const std::string& file, std::vector<std::string> suffixes = {}) {
    auto engine = std::make_unique<FakeEngine>();
    // The reference stays good while more downloads start: the vector may move its pointers, but
    // the engines they own stay where they are.
    FakeEngine& made = *engine;
    engines_.push_back(std::move(engine));
    made.download = downloads.started(made, {kFiles + file, file, std::move(suffixes)});
    return made;
  }
  // The engine writes `bytes` to where it was told and finishes.
  void complete(FakeEngine& engine, const std::string& bytes) {
    // A failed ASSERT leaves this helper only, not the test that called it. The check is needed
    // because back() on an empty list is undefined.
    ASSERT_FALSE(engine.written_to.empty());
    desktop.downloads.entries[engine.written_to.back()].contents = bytes;
    engine.download->progress(bytes.size());
    engine.download->finished();
  }
  // The placeholder avoids reading a strip that is not there and makes a failed comparison say so.
  std::string text() const { return window.strip.shown ? window.strip.shown->text : "(hidden)"; }
  std::vector<std::string> buttons() const {
    return window.strip.shown ? window.strip.shown->buttons : std::vector<std::string>{};
  }

  // The engine's downloads outlive the window's machine, as a backend's do.
  std::vector<std::unique_ptr<FakeEngine>> engines_;
  FakeWindow window;
  FakeDesktop desktop;
  // Declared after window and desktop, which it works with: members are built in order and
  // destroyed in reverse, so both exist for its whole life.
  WindowDownloads downloads{window, desktop, Language::english};
  const DownloadButtons words = download_buttons(Language::english);
};

// Steps of a page and the person, one word each ("input", "request:a", "gesture:a", "frame:a" for a
// request of a frame of another origin with no gesture, "frame-gesture:a", "menu:a", "start:a"),
// and what became of each download started: "saved" or "asked".
TEST_F(WindowDownloadsTest, ADownloadGoesThroughOnlyOnAGestureOfItsOwnRequestOncePerInput) {
  struct Case {
    const char* what;
    const char* steps;
    std::vector<std::string> outcomes;
  };
  // One input covers one download. In "input gesture:a gesture:b start:a start:b" the click is
  // spent on a, so b is asked about although the engine flagged its request as well.
  const Case cases[] = {
      {"a click's own download", "input gesture:a start:a", {"saved"}},
      {"two downloads of one click", "input gesture:a gesture:b start:a start:b", {"saved", "asked"}},
      {"a click for each", "input gesture:a start:a input gesture:b start:b", {"saved", "saved"}},
      {"a frame downloading after a click elsewhere", "input frame:f start:f", {"asked"}},
      {"a frame's own click", "input frame-gesture:f start:f", {"saved"}},
      {"no gesture at all", "request:a start:a", {"asked"}},
      {"an engine that reports no request", "input start:a", {"asked"}},
      {"the engine's flag but no input of the person's", "gesture:a start:a", {"asked"}},
      {"a gesture is used once, by the download it started", "input gesture:a start:a start:a", {"saved", "asked"}},
      {"the latest request of an address decides", "input gesture:a request:a start:a", {"asked"}},
      {"a request of the fragment's page", "input gesture:a#part start:a", {"saved"}},
      {"an input after the request does not count", "gesture:a input start:a", {"asked"}},
      {"saving from the context menu", "menu:a start:a start:a", {"saved", "asked"}},
      {"the menu's save needs no gesture", "request:a menu:a start:a", {"saved"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the machine so that the engines are destroyed after it. The window, desktop
    // and machine are new for each case too, so no input or gesture carries over from the one
    // before.
    std::vector<std::unique_ptr<FakeEngine>> engines;
    FakeWindow window;
    FakeDesktop desktop;
    WindowDownloads machine(window, desktop, Language::english);
    std::istringstream steps(c.steps);
    for (std::string step; steps >> step;) {
      // "gesture:a#part" gives the kind "gesture" and the file "a#part". "input" has no colon, so
      // find() returns npos: the kind is the whole word, and npos + 1 wraps to 0, which makes the
      // file the whole word as well, but no branch for "input" reads it.
      const std::string kind = step.substr(0, step.find(':'));
      const std::string file = step.substr(step.find(':') + 1);
      if (kind == "input") machine.person_input();
      if (kind == "request" || kind == "gesture") {
        machine.request({kFiles + file, "https://virel.tarvelin.cn/lesson", kind == "gesture"});
      }
      if (kind == "frame" || kind == "frame-gesture") {
        // The frame is of another origin than the file, yet that alone decides nothing: with the
        // gesture flag set the download is saved, without it the person is asked.
        machine.request({kFiles + file, "http://127.0.0.2:8080/frame.html", kind == "frame-gesture"});
      }
      if (kind == "menu") machine.saving_from_menu(kFiles + file);
      if (kind == "start") {
        engines.push_back(std::make_unique<FakeEngine>());
        engines.back()->download = machine.started(*engines.back(), {kFiles + file, file, {}});
      }
    }
    std::vector<std::string> outcomes;
    // "asked" is inferred from the engine having no path to write to; the strip itself is not
    // looked at here.
    for (const auto& engine : engines) outcomes.push_back(engine->written_to.empty() ? "asked" : "saved");
    EXPECT_EQ(outcomes, c.outcomes);
  }
}

TEST_F(WindowDownloadsTest, TheQuestionNamesTheSiteOfTheFrameThatAsked) {
  // An https page on the default port is named by its host alone, while the http one is named by
  // its whole origin with scheme and port. An address that is hidden or cannot be parsed gets the
  // general wording.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"https://virel.tarvelin.cn/lesson/3", "virel.tarvelin.cn wants to download “a.pdf”"},
      {"http://127.0.0.2:48501/frame.html", "http://127.0.0.2:48501 wants to download “a.pdf”"},
      {std::nullopt, "A page in this window wants to download “a.pdf”"},  // the frame hides its address
      {"not an address", "A page in this window wants to download “a.pdf”"},
  };
  for (const auto& [frame, question] : cases) {
    FakeEngine engine;
    FakeWindow window;
    FakeDesktop desktop;
    WindowDownloads machine(window, desktop, Language::english);
    // The gesture flag is false so that the download has to be asked about.
    machine.request({kFiles + "a.pdf", frame, false});
    engine.download = machine.started(engine, {kFiles + "a.pdf", "a.pdf", {}});
    ASSERT_TRUE(window.strip.shown);
    EXPECT_EQ(window.strip.shown->text, question);
    EXPECT_TRUE(window.strip.shown->asks);
    // Cancel comes before Save, and the comparison fixes that order.
    EXPECT_EQ(window.strip.shown->buttons, (std::vector<std::string>{words.cancel, words.save}));
  }
  // Unknown requests: the same.
  FakeEngine& engine = start("b.pdf");
  EXPECT_TRUE(engine.written_to.empty());
  EXPECT_EQ(text(), "A page in this window wants to download “b.pdf”");
}

TEST_F(WindowDownloadsTest, AtMostEightQuestionsWaitAndTheAnswersGoInTurn) {
  std::vector<FakeEngine*> engines;
  for (int n = 1; n <= 10; ++n) engines.push_back(&start("f" + std::to_string(n) + ".txt"));
  // f1 to f8, at indexes 0 to 7, wait for an answer; f9 and f10 find eight waiting and are
  // cancelled as they start.
  for (int n = 0; n < 10; ++n) EXPECT_EQ(engines[n]->cancels, n < 8 ? 0u : 1u) << n + 1;
  EXPECT_EQ(text(), "A page in this window wants to download “f1.txt”");

  window.strip.press(words.cancel);
  EXPECT_EQ(engines[0]->cancels, 1u);
  EXPECT_EQ(text(), "A page in this window wants to download “f2.txt”");
  window.strip.press(std::nullopt);  // Escape is Cancel
  EXPECT_EQ(engines[1]->cancels, 1u);
  EXPECT_TRUE(engines[1]->written_to.empty());
  window.strip.press(words.save);
  // The engine writes to the name with ".part" added; the final name is given only once the
  // download has finished.
  EXPECT_EQ(engines[2]->written_to, std::vector<std::string>{in_folder("f3.txt.part")});
  EXPECT_EQ(text(), "A page in this window wants to download “f4.txt”");
  // A question whose download ends while it waits goes; the next one shows.
  engines[3]->download->failed(DownloadFailure::network);
  EXPECT_EQ(text(), "A page in this window wants to download “f5.txt”");
  // With room again, a new download waits its turn.
  FakeEngine& late = start("late.txt");
  EXPECT_EQ(late.cancels, 0u);
  // Waiting now are f5 to f8 and late.txt, five in all, so four cancels bring late.txt to the
  // front.
  for (int n = 5; n <= 8; ++n) window.strip.press(words.cancel);
  EXPECT_EQ(text(), "A page in this window wants to download “late.txt”");
  window.strip.press(words.cancel);
  // What shows now is the saved download's progress, which asks nothing.
  EXPECT_EQ(text(), "Downloading “f3.txt” (0 bytes)");
  EXPECT_FALSE(window.strip.shown->asks);
}

TEST_F(WindowDownloadsTest, NothingReplacesAWaitingQuestion) {
  // Input, then a flagged request, then the start: this order lets mine.pdf through without a
  // question. asked.pdf below has no request at all, so it is asked about.
  downloads.person_input();
  downloads.request({kFiles + "mine.pdf", kFiles, true});
  FakeEngine& mine = start("mine.pdf");
  EXPECT_EQ(text(), "Downloading “mine.pdf” (0 bytes)");
  FakeEngine& asked = start("asked.pdf");
  const std::string question = "A page in this window wants to download “asked.pdf”";
  EXPECT_EQ(text(), question);
  mine.download->progress(5000);
  EXPECT_EQ(text(), question);
  complete(mine, "12345");
  EXPECT_EQ(text(), question);
  EXPECT_TRUE(window.strip.shown->asks);
  // The fake engine reports the end of the cancelled download at once and without a reason. The
  // strip does not tell that end but the one of mine.pdf, held back while the question was open.
  window.strip.press(words.cancel);
  EXPECT_EQ(asked.cancels, 1u);
  // Then what happened meanwhile.
  EXPECT_EQ(text(), "Downloaded “mine.pdf”");
}

TEST_F(WindowDownloadsTest, TheStripTellsEachEndInTheCoresWords) {
  struct Case {
    const char* what;
    // Prepares the folder's refusal, and may be null when the folder works. The refusal and the
    // engine's ending are separate so that a case can fail before, during or after the writing.
    std::function<void(MemoryDownloadFiles&)> folder;
    std::function<void(FakeEngine&)> end;  // nothing: the engine completes the download
    std::string text;
    std::vector<std::string> buttons;
    bool failure;
  };
  const DownloadButtons w = words;
  const Case cases[] = {
      {"done", nullptr, nullptr, "Downloaded “a.zip”", {w.open_folder, w.close}, false},
      {"the network broke", nullptr, [](FakeEngine& e) { e.download->failed(DownloadFailure::network); },
       "Downloading “a.zip” failed: the network connection was lost", {w.close}, true},
      {"an engine failure the engine cannot name", nullptr,
       [](FakeEngine& e) { e.download->failed(DownloadFailure::other); },
       "Downloading “a.zip” failed: an unknown error", {w.close}, true},
      {"the folder cannot be made", [](MemoryDownloadFiles& f) { f.refuse_folder = DownloadFailure::access_denied; },
       nullptr, "Downloading “a.zip” failed: the download folder cannot be written", {w.close}, true},
      {"no room for the file", [](MemoryDownloadFiles& f) { f.refuse_claims = DownloadFailure::disk_full; }, nullptr,
       "Downloading “a.zip” failed: the disk is full", {w.close}, true},
      {"the file cannot get its name", [](MemoryDownloadFiles& f) { f.refuse_names = DownloadFailure::too_large; },
       nullptr, "Downloading “a.zip” failed: the file is too large for the disk", {w.close}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeEngine engine;
    FakeWindow window;
    FakeDesktop desktop;
    // Has to come before started(), which claims the names at once for a download that needs no
    // question.
    if (c.folder) c.folder(desktop.downloads);
    WindowDownloads machine(window, desktop, Language::english);
    machine.saving_from_menu(kFiles + "a.zip");
    engine.download = machine.started(engine, {kFiles + "a.zip", "a.zip", {}});
    if (c.end) {
      // If the machine gave the engine no path there is nothing to finish, and the failure is
      // already on the strip.
      c.end(engine);
    } else if (!engine.written_to.empty()) {
      desktop.downloads.entries[engine.written_to.back()].contents = "zip";
      engine.download->finished();
    }
    ASSERT_TRUE(window.strip.shown);
    EXPECT_EQ(window.strip.shown->text, c.text);
    EXPECT_EQ(window.strip.shown->buttons, c.buttons);
    EXPECT_EQ(window.strip.shown->failure, c.failure);
    EXPECT_FALSE(window.strip.shown->asks);
    // Nothing of the download's is left unless it is done.
    const auto listing = desktop.downloads.listing();
    if (c.failure) {
      // The message is built only when the check fails, that is when the listing has an entry, so
      // begin() can be read there.
      EXPECT_TRUE(listing.empty()) << listing.begin()->first;
    } else {
      EXPECT_EQ(listing, (std::map<std::string, std::string>{{in_folder("a.zip"), "zip"}}));
    }
  }
}

TEST_F(WindowDownloadsTest, TheNamesAreClaimedWithTheEnginesOwnAndNeverReplaceAnything) {
  auto& folder = desktop.downloads.entries;
  // A link stands at the engine's name for r.txt, a file at the final name of r (1).txt.
  folder[in_folder("r.txt.part.wkdownload")] = {MemoryDownloadFiles::Kind::link, ""};
  folder[in_folder("r (1).txt")] = {MemoryDownloadFiles::Kind::file, "someone's"};
  downloads.saving_from_menu(kFiles + "r.txt");
  FakeEngine& engine = start("r.txt", {".wkdownload"});
  // A number is taken only if the final name, the ".part" name and the engine's own name are all
  // free. The link rules out r.txt and the existing file rules out r (1).txt, so r (2).txt is the
  // first that fits.
  EXPECT_EQ(engine.written_to, std::vector<std::string>{in_folder("r (2).txt.part")});
  // The final name is not among the claims, which is why another program can still take it while
  // the download runs.
  EXPECT_EQ(desktop.downloads.claims,
            (std::vector<std::string>{in_folder("r (2).txt.part"), in_folder("r (2).txt.part.wkdownload")}));
  // Meanwhile another program saves a file under the name: the download takes the first name free
  // then, which the link beside r.txt does not take.
  folder[in_folder("r (2).txt")] = {MemoryDownloadFiles::Kind::file, "another's"};
  // The final name is looked for anew from the start, not from the number claimed. r (2).txt is
  // taken by now but r.txt is free, so the file ends up as r.txt and both claimed names are gone
  // from the folder.
  complete(engine, "downloaded");
  EXPECT_EQ(text(), "Downloaded “r.txt”");
  EXPECT_EQ(desktop.downloads.listing(), (std::map<std::string, std::string>{
                                             {in_folder("r (1).txt"), "someone's"},
                                             {in_folder("r (2).txt"), "another's"},
                                             {in_folder("r.txt"), "downloaded"},
                                             {in_folder("r.txt.part.wkdownload"), "link"},
                                         }));
}

TEST_F(WindowDownloadsTest, OpenFolderOpensTheDownloadFolderAndCloseOrEscapeHideTheStripUntilTheNextEnd) {
  // The folder's name has a space and characters outside ASCII, so the address opened below shows
  // the encoding: the space becomes %20 and each character its three UTF-8 bytes in percent form.
  desktop.downloads.places = {utf8(home() / u8"下载 2"), utf8(home())};
  downloads.saving_from_menu(kFiles + "a.pdf");
  FakeEngine& first = start("a.pdf");
  complete(first, "a");
  window.strip.press(words.open_folder);
  const std::string drive = utf8(home().root_name());  // "C:" under wine
  EXPECT_EQ(desktop.opened_outside,
            std::vector<std::string>{"file://" + (drive.empty() ? "" : "/" + drive) + "/home/ada/%E4%B8%8B%E8%BD%BD%202"});
  // Opening the folder also hides the strip, as Close does.
  EXPECT_FALSE(window.strip.shown);

  downloads.saving_from_menu(kFiles + "b.pdf");
  FakeEngine& second = start("b.pdf");
  EXPECT_EQ(text(), "Downloading “b.pdf” (0 bytes)");
  window.strip.press(words.close);
  second.download->progress(2500);
  EXPECT_FALSE(window.strip.shown) << "progress alone does not bring the strip back";
  second.download->failed(DownloadFailure::server);
  EXPECT_EQ(text(), "Downloading “b.pdf” failed: the server did not deliver the file");
  window.strip.press(std::nullopt);
  EXPECT_FALSE(window.strip.shown);
}

TEST_F(WindowDownloadsTest, ProgressShowsTheSizeWrittenOfTheDownloadShown) {
  downloads.saving_from_menu(kFiles + "big.iso");
  FakeEngine& big = start("big.iso");
  big.download->progress(1'234'567);
  EXPECT_EQ(text(), "Downloading “big.iso” (1.2 MB)");
  // The newest download takes the strip over while the older one is still running.
  downloads.saving_from_menu(kFiles + "small.txt");
  FakeEngine& small = start("small.txt");
  EXPECT_EQ(text(), "Downloading “small.txt” (0 bytes)");
  big.download->progress(2'000'000);
  EXPECT_EQ(text(), "Downloading “small.txt” (0 bytes)") << "another's progress does not take the strip";
  // A count of 1 takes the singular "byte", while 0 above takes the plural.
  small.download->progress(1);
  EXPECT_EQ(text(), "Downloading “small.txt” (1 byte)");
}

TEST_F(WindowDownloadsTest, ClosingTheWindowCancelsTheQuestionsAndLetsTheDownloadsUnderWayFinish) {
  // The menu's save lets going.pdf start without a question, while asked.pdf, with no request, is
  // left waiting for an answer when the window closes.
  downloads.saving_from_menu(kFiles + "going.pdf");
  FakeEngine& going = start("going.pdf", {".wkdownload"});
  FakeEngine& asked = start("asked.pdf");
  // Taken once the question is up, so that a later call to show the strip would make the history
  // longer.
  const std::size_t shown = window.strip.history.size();
  downloads.window_closed();
  EXPECT_EQ(asked.cancels, 1u);
  EXPECT_EQ(going.cancels, 0u);
  // A download starting for the closed window is cancelled.
  FakeEngine& late = start("late.pdf");
  EXPECT_EQ(late.cancels, 1u);
  complete(going, "pdf");
  // The finished file still gets its final name, and the name claimed for the engine is gone, so
  // the listing holds this one entry.
  EXPECT_EQ(desktop.downloads.listing(), (std::map<std::string, std::string>{{in_folder("going.pdf"), "pdf"}}));
  EXPECT_EQ(window.strip.history.size(), shown) << "the strip of a closed window is not called";
  EXPECT_EQ(window.strip.hides, 0u);
}

TEST_F(WindowDownloadsTest, ACancelledOrFailedDownloadLeavesNothingOfItsNames) {
  downloads.saving_from_menu(kFiles + "a.bin");
  FakeEngine& engine = start("a.bin", {".wkdownload"});
  // Both claimed names, the ".part" one and the engine's own, stand in the folder before a single
  // byte is written.
  EXPECT_EQ(desktop.downloads.listing().size(), 2u);
  engine.download->failed(DownloadFailure::network);
  EXPECT_TRUE(desktop.downloads.listing().empty());
  // Each claimed name is given back, in the order in which they were claimed.
  EXPECT_EQ(desktop.downloads.released,
            (std::vector<std::string>{in_folder("a.bin.part"), in_folder("a.bin.part.wkdownload")}));
}

TEST_F(WindowDownloadsTest, WindowsNamesAreMadeHarmlessForWindows) {
  desktop.downloads.places = {std::nullopt, utf8(home()), true};
  downloads.saving_from_menu(kFiles + "x");
  // Built by hand because start() uses one text for both the address and the file name, and here
  // they differ: the address ends in "x" and the engine suggests "lesson:1.pdf".
  FakeEngine& engine = *engines_.emplace_back(std::make_unique<FakeEngine>());
  engine.download = downloads.started(engine, {kFiles + "x", "lesson:1.pdf", {}});
  ASSERT_EQ(engine.written_to.size(), 1u);
  // Windows does not allow a colon in a file name, so it becomes an underscore. Only the end of
  // the path is compared, which keeps the check independent of the folder chosen.
  EXPECT_TRUE(engine.written_to[0].ends_with("lesson_1.pdf.part")) << engine.written_to[0];
}

}  // namespace
}  // namespace virel
