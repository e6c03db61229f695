// Robustness of the real client. Every fatal start-up fault ends with status 101 and its message,
// maps no window and writes nothing in the user's home; and under load in the real engine (10,000
// commands in flight from one page, 1,000 asset requests at once from two windows) every call is
// answered, correctly and in full, and the host's resident memory comes back near where it started.
//
// The load client (tests/fixtures/robustness) runs its load in rounds that these tests release and
// read through the loopback server (see its ui/load.js.in).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

#include "support/client_test.h"
#include "support/process_status.h"

namespace virel::e2e {
namespace {

using ::testing::HasSubstr;

// Path -> type, size and modification time.
using FileTree = std::map<std::string, std::string>;

// Every file and folder under `root`, leaving out the folders in which the harness keeps each run's
// output (run-N).
FileTree file_tree(const std::filesystem::path& root) {
  FileTree tree;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::end(it); ++it) {
    const std::string relative = it->path().lexically_relative(root).string();
    if (it.depth() == 0 && relative.starts_with("run-")) {
      it.disable_recursion_pending();
      continue;
    }
    const std::filesystem::file_status status = it->symlink_status();
    std::string description = std::filesystem::is_directory(status) ? "folder" : "file";
    if (std::filesystem::is_regular_file(status)) description += " of " + std::to_string(it->file_size()) + " bytes";
    description += " written at " + std::to_string(it->last_write_time().time_since_epoch().count());
    tree[relative] = description;
  }
  return tree;
}

// What differs between two trees, one path a line; empty when nothing does.
std::string changes(const FileTree& before, const FileTree& after) {
  std::string out;
  for (const auto& [path, description] : after) {
    const auto was = before.find(path);
    if (was == before.end()) out += "added " + path + " (" + description + ")\n";
    else if (was->second != description) out += "changed " + path + " (" + description + ")\n";
  }
  for (const auto& [path, description] : before) {
    if (!after.contains(path)) out += "removed " + path + "\n";
  }
  return out;
}

struct Fault {
  const char* name;
  const char* client;
  std::vector<std::string> message;  // parts of the one line on standard error
  bool toolkit_starts;               // GTK is up when the fault strikes (it may create a hidden leader window)
  void (*prepare)(const std::filesystem::path& home, std::map<std::string, std::string>& env);
};

// The test lists name a case by this, not by its bytes.
void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

void no_change(const std::filesystem::path&, std::map<std::string, std::string>&) {}

const Fault kFaults[] = {
    // Generated data whose layout disagrees with the lookup: the start-up check refuses it.
    {"DamagedAssetTable", VIREL_E2E_MISPLACED_CLIENT,
     {"the application context failed during its creation (thread 'build-context': the asset table is damaged: entry \"/",
      "\" is stored in slot "},
     false, &no_change},
    {"ContextBuilderThatThrows", VIREL_E2E_THROWING_CLIENT,
     {"the application context failed during its creation (thread 'build-context': compiled-in data is damaged)"}, false,
     &no_change},
    {"NoDisplay", VIREL_E2E_CLIENT, {"error while running the application: cannot open a display: DISPLAY is not set"},
     false, [](const std::filesystem::path&, std::map<std::string, std::string>& env) { env.erase("DISPLAY"); }},
    {"DataFolderThatCannotBeCreated", VIREL_E2E_CLIENT,
     {"Failed to setup app: cannot create the web engine's data folder ", "/cn.tarvelin.virel: Not a directory"}, true,
     [](const std::filesystem::path& home, std::map<std::string, std::string>& env) {
       const std::filesystem::path blocker = home / "not-a-folder";
       std::ofstream(blocker) << "a file where the data folder's parent should be";
       env["XDG_DATA_HOME"] = blocker.string();
     }},
};

class FaultTest : public ClientTest, public ::testing::WithParamInterface<Fault> {
 protected:
  void expect_clean_fatal_end(ChildProcess& client, const Fault& fault) {
    EXPECT_EQ(client.wait_for_exit(30s), 101);
    const std::string error = client.standard_error();
    for (const std::string& part : fault.message) EXPECT_THAT(error, HasSubstr(part));
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_EQ(client.standard_output(), "");
    EXPECT_EQ(x11().windows_mapped(), 0);
    if (!fault.toolkit_starts) {
      EXPECT_EQ(x11().windows_created(), 0);
    }
  }
};

// Every fault strikes before the web engine starts, so nothing at all may be written: no profile,
// no cache, no settings, not even a folder.
TEST_P(FaultTest, EndsWithItsMessageNoWindowAndNothingWritten) {
  const Fault& fault = GetParam();
  std::map<std::string, std::string> env = client_env();
  fault.prepare(home(), env);
  (void)x11();
  const FileTree before = file_tree(home());
  auto client = launch_with_env(fault.client, env);
  expect_clean_fatal_end(*client, fault);
  EXPECT_EQ(changes(before, file_tree(home())), "");
}

INSTANTIATE_TEST_SUITE_P(FatalStart, FaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// The address-space limit is lowered until the context builder's 8 MiB stack no longer fits while
// the program itself still loads: between "the loader fails" and "start-up gets past the thread"
// lies a band where only the thread is refused. No run of the search writes anything.
class ThreadLimitTest : public ClientTest {};

TEST_F(ThreadLimitTest, RefusedByTheAddressSpaceLimitWritesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs the whole address space";
#endif
  std::map<std::string, std::string> env = client_env();
  env.erase("DISPLAY");  // a run that gets past the thread stops at once, before any window
  (void)x11();
  const FileTree before = file_tree(home());
  rlim_t low = 1 << 20;
  rlim_t high = rlim_t{8} << 30;
  std::optional<int> refused_status;
  std::string refused_error;
  for (int i = 0; i < 40 && !refused_status && high - low > 4096; ++i) {
    const rlim_t limit = low + (high - low) / 2;
    auto client = launch_with_env(VIREL_E2E_CLIENT, env, {{RLIMIT_AS, limit}});
    const std::optional<int> status = client->wait_for_exit(30s);
    const std::string error = client->standard_error();
    if (error.find("unable to create thread with 8MiB stack: ") != std::string::npos) {
      refused_status = status;
      refused_error = error;
    } else if (error.find("error while running the application") != std::string::npos ||
               error.find("the application context failed") != std::string::npos) {
      high = limit;  // the thread was created: lower the limit
    } else {
      low = limit;  // the program did not even load
    }
  }
  ASSERT_TRUE(refused_status) << "no address-space limit refused only the thread";
  EXPECT_EQ(refused_status, 101);
  EXPECT_EQ(std::count(refused_error.begin(), refused_error.end(), '\n'), 1) << refused_error;
  EXPECT_THAT(refused_error, HasSubstr("(os error "));  // the system's own description follows the colon
  EXPECT_EQ(x11().windows_created(), 0);
  EXPECT_EQ(changes(before, file_tree(home())), "");
}

// https://datatracker.ietf.org/doc/html/draft-eastlake-fnv (FNV-1a, 32 bits), as ui/load.js computes it.
std::string fnv1a(const std::string& bytes) {
  std::uint32_t hash = 0x811c9dc5;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x01000193;
  char text[9];
  std::snprintf(text, sizeof text, "%08x", hash);
  return text;
}

class LoadTest : public ClientTest {
 protected:
  static constexpr int kRounds = 3;
  // How far the last round may end above the first. Memory that the first round leaves is the
  // engine's and the allocator's to keep; memory that every round adds is a leak. A leak of some
  // 200 bytes per call (five rounds of 10,000 calls after the first), or of one body per asset
  // request, passes this margin.
  static constexpr std::size_t kRoundGrowthMarginKib = 8 * 1024;
#if defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer (with the quarantine and release of start_client) the allocator keeps
  // more of what a round's peak took, with its redzones and shadow: measured on 2 cores, 10,000
  // commands end 24 to 28 MiB above the start and 4 to 11 MiB above the first round, where the
  // plain build keeps 6 and 2. Every margin is twice the plain build's; a leak of some 250 bytes
  // per call, with the sanitizer's padding, still passes them.
  static constexpr std::size_t kMarginFactor = 2;
#else
  static constexpr std::size_t kMarginFactor = 1;
#endif

  void SetUp() override {
    ClientTest::SetUp();
    // The start page stands in for the remote web application; it runs the same load as the local
    // pages.
    server().serve("/index.html", "text/html",
                   "<!doctype html><html><head><meta charset=\"utf-8\"><title>remote</title></head><body>"
                   "<script src=\"virel://localhost/load.js\" data-role=\"remote\"></script></body></html>");
  }

  void start_client() {
    std::map<std::string, std::string> env = client_env();
#if defined(__SANITIZE_ADDRESS__)
    // Freed blocks are reused after 1 MiB of others rather than 256 MiB, and the allocator gives
    // free pages back every 100 ms rather than keeping them, so that resident memory follows the
    // load as it does without the sanitizer.
    env["ASAN_OPTIONS"] += ":quarantine_size_mb=1:allocator_release_to_os_interval_ms=100";
#endif
    client_ = launch_with_env(VIREL_E2E_LOAD_CLIENT, env);
    for (const char* role : {"remote", "second"}) {
      ASSERT_TRUE(server().wait_for_report(std::string(role) + "-ready", 60s)) << role << client_->standard_error();
    }
  }

  void release(const std::string& role, int round, const std::string& order) {
    server().serve("/go/" + role + "-" + std::to_string(round), "text/plain", order);
  }

  std::string report(const std::string& role, int round) {
    const auto text = server().wait_for_report(role + "-" + std::to_string(round), 240s);
    return text.value_or("<no report from " + role + " round " + std::to_string(round) + ">");
  }

  // Resident memory once the engine has had time to finish what the round left (its answers are
  // freed when the page has read them).
  std::size_t settled_resident_kib() {
    std::this_thread::sleep_for(2s);
    return status_kib(client_->pid(), "VmRSS");
  }

  // `margin_kib`: how far above the start the last round may end (see each test), without the
  // sanitizers.
  void expect_memory_back_near_start(std::size_t start, const std::vector<std::size_t>& after_rounds,
                                     std::size_t margin_kib) {
    std::string trace = "resident KiB at start " + std::to_string(start) + ", after each round:";
    for (const std::size_t kib : after_rounds) trace += " " + std::to_string(kib);
    trace += ", peak " + std::to_string(status_kib(client_->pid(), "VmHWM"));
    std::cout << trace << "\n";
    EXPECT_LE(after_rounds.back(), start + kMarginFactor * margin_kib) << trace;
    EXPECT_LE(after_rounds.back(), after_rounds.front() + kMarginFactor * kRoundGrowthMarginKib) << trace;
  }

  std::unique_ptr<ChildProcess> client_;
};

TEST_F(LoadTest, TenThousandCommandsInFlightFromOnePageAreAllAnswered) {
  ASSERT_NO_FATAL_FAILURE(start_client());
  const std::size_t start = settled_resident_kib();
  std::vector<std::size_t> after_rounds;

  // The remote start page: every call is refused by the access rules.
  for (int round = 1; round <= kRounds; ++round) {
    release("remote", round, "commands 10000 plugin:app|version");
    EXPECT_EQ(report("remote", round), "10000 error Command plugin:app|version not allowed by ACL");
    after_rounds.push_back(settled_resident_kib());
  }
  // A local page in the main window: every call is carried out.
  release("remote", kRounds + 1, "open virel://localhost/commands.html");
  ASSERT_TRUE(server().wait_for_report("local-ready", 60s)) << client_->standard_error();
  for (int round = 1; round <= kRounds; ++round) {
    release("local", round, "commands 10000 plugin:app|version");
    EXPECT_EQ(report("local", round), "10000 ok \"1.0.0\"");
    after_rounds.push_back(settled_resident_kib());
  }

  EXPECT_TRUE(client_->running()) << client_->standard_error();
  // Measured: about 5 MiB above the start after the first round and flat after it (the peak, with
  // 10,000 requests in flight, some 30 MiB above). The margin leaves room for what the engine keeps
  // of a load it has seen, such as its request bookkeeping grown to 10,000 entries.
  expect_memory_back_near_start(start, after_rounds, 24 * 1024);
}

TEST_F(LoadTest, ThousandConcurrentAssetRequestsFromTwoWindowsAreAllAnsweredInFull) {
  const std::string load_text = read_text_file(VIREL_E2E_LOAD_UI_DIR "/data/load.txt");
  const std::string fallback = read_text_file(VIREL_E2E_LOAD_UI_DIR "/index.html");
  ASSERT_GT(load_text.size(), 60000u);
  // Half the requests name an asset, half a path without one, which falls back to index.html.
  const std::string expected = "250 /data/load.txt 200 text/plain " + std::to_string(load_text.size()) + " " +
                               fnv1a(load_text) + "\n250 /no/such/asset 200 text/html " +
                               std::to_string(fallback.size()) + " " + fnv1a(fallback);

  ASSERT_NO_FATAL_FAILURE(start_client());
  const std::size_t start = settled_resident_kib();
  std::vector<std::size_t> after_rounds;
  for (int round = 1; round <= kRounds; ++round) {
    // Both windows are released together: 500 requests each, all in flight at once.
    for (const char* role : {"remote", "second"}) release(role, round, "assets 500 /data/load.txt /no/such/asset");
    for (const char* role : {"remote", "second"}) EXPECT_EQ(report(role, round), expected) << role << " round " << round;
    after_rounds.push_back(settled_resident_kib());
  }

  EXPECT_TRUE(client_->running()) << client_->standard_error();
  // A round moves 1,000 bodies of up to 65 KiB through the host at once, each decoded and copied
  // for the engine: about 65 MiB, which the peak shows. The allocator keeps much of it for reuse
  // (measured: some 35 MiB above the start after each round, flat from the first; with buffers of
  // this size served by mmap instead, some 12 MiB), so the margin is one round's bodies.
  expect_memory_back_near_start(start, after_rounds, 64 * 1024);
}

}  // namespace
}  // namespace virel::e2e
