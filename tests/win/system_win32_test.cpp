// The Windows system pieces: the context builder's thread, the random key, the UTF-16 edge, the
// local application-data folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>

#include "win32/dpi_win32.h"
#include "win32/handle_win32.h"
#include "win32/platform_win32.h"
#include "win32/system_win32.h"
#include "win32/small_files_win32.h"
#include "win32/text_win32.h"
#include "../unit/small_files_contract.h"

namespace virel::win32 {
namespace {

// Runs the Win32 helpers against the live system: a thread with a chosen stack size, DPI
// awareness, random keys, UTF-8 and UTF-16 conversion, the data folder and strict file reads. The
// two thread tests hand a StackProbe through the helper's untyped pointer; probe_stack fills it on
// the new thread, and the test reads it only after the join, so it needs no lock. The other tests
// share no state.
struct StackProbe {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  std::wstring name;
};

void probe_stack(void* raw) {
  auto* probe = static_cast<StackProbe*>(raw);
  GetCurrentThreadStackLimits(&probe->low, &probe->high);
  using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // Looked up at run time because older Windows lacks the function; without it the name stays
  // empty.
  const auto get_description = reinterpret_cast<GetThreadDescriptionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  PWSTR name = nullptr;
  if (get_description != nullptr && SUCCEEDED(get_description(GetCurrentThread(), &name)) && name != nullptr) {
    probe->name = name;
    // The system allocates the description, so it is freed here, after the copy into the probe.
    LocalFree(name);
  }
}

TEST(ContextBuilderThread, HasExactlyTheStackAskedFor) {
  // Two sizes, 8 MiB and 1 MiB, so that a fixed default cannot satisfy both.
  for (const std::size_t size : {std::size_t{8} << 20, std::size_t{1} << 20}) {
    StackProbe probe;
    ASSERT_TRUE(run_on_thread_and_join("build-context", size, &probe_stack, &probe));
    // The limits span the whole reserved stack, not just the committed pages: 8388608 bytes for
    // the first size.
    EXPECT_EQ(probe.high - probe.low, size);
    EXPECT_EQ(probe.name, L"build-context");
  }
}

TEST(ContextBuilderThread, ReportsTheSystemsErrorWhenRefused) {
  StackProbe probe;
  // 1 << 46 bytes is 64 TiB; the shift needs a 64-bit std::size_t.
  const auto refused = run_on_thread_and_join("build-context", std::size_t{1} << 46, &probe_stack, &probe);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().message.empty());
}

TEST(DpiAwareness, IsPerMonitorAndASecondCallChangesNothing) {
  make_process_dpi_aware();
  make_process_dpi_aware();  // refused now (already aware), which is taken in stride
  using GetContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)();
  using GetAwarenessFn = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto get_context = reinterpret_cast<GetContextFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  const auto get_awareness = reinterpret_cast<GetAwarenessFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  if (get_context == nullptr || get_awareness == nullptr) GTEST_SKIP() << "the system has no awareness contexts";
  // Per-monitor contexts of version 1 and version 2 both give this value, so the check does not
  // tell them apart.
  EXPECT_EQ(get_awareness(get_context()), DPI_AWARENESS_PER_MONITOR_AWARE);
}

TEST(RandomKey, DiffersFromLaunchToLaunch) {
  auto first = random_key();
  auto second = random_key();
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
}

TEST(Utf16, RoundTripsAndRefusesInvalidUtf8) {
  // The empty text must give an empty result, not a failure; the emoji needs a surrogate pair in
  // UTF-16.
  for (const std::string text : {"", "Virel 智慧课堂", "😀 \xc3\xa9"}) {
    auto wide = to_utf16(text);
    ASSERT_TRUE(wide) << text;
    EXPECT_EQ(to_utf8(*wide), text);
  }
  EXPECT_EQ(*to_utf16("智"), L"\u667a");
  // A byte UTF-8 never uses, a lead byte without its continuation, and an encoded surrogate
  // (U+D800). The size is printed because the text itself is not valid UTF-8.
  for (const std::string text : {"\xff", "\xc3", "\xed\xa0\x80"}) EXPECT_FALSE(to_utf16(text)) << text.size();
  // Only the number is compared, since the system's message text depends on its language.
  EXPECT_NE(describe_error(ERROR_FILE_NOT_FOUND).find("(os error 2)"), std::string::npos);
}

TEST(LocalAppData, IsTheUsersFolderAndNestedFoldersAreCreated) {
  const std::optional<std::filesystem::path> folder = local_app_data_folder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->filename(), L"Local");
  EXPECT_EQ(folder->parent_path().filename(), L"AppData");

  const std::filesystem::path nested = *folder / L"virel-test" / L"a" / L"b";
  // Clears what an earlier run left, so that ensure_folder has several levels to create.
  std::filesystem::remove_all(*folder / L"virel-test");
  ASSERT_TRUE(ensure_folder(nested));
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  ASSERT_TRUE(ensure_folder(nested)) << "an existing folder is fine";

  // A file where a folder must go.
  std::ofstream(*folder / L"virel-test" / L"file").put('x');
  auto blocked = ensure_folder(*folder / L"virel-test" / L"file" / L"c");
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().message.find("cannot create the web engine's data folder"), std::string::npos);
  std::filesystem::remove_all(*folder / L"virel-test");
}

// What a page names is read only from a file on a disk: another program's named pipe is not
// connected to (its server still waits for its own client), a device is refused.
TEST(StrictRead, RefusesPipesAndDevicesWithoutConnecting) {
  const std::wstring name = L"\\\\.\\pipe\\virel-strict-" + std::to_wstring(GetCurrentProcessId());
  // PIPE_NOWAIT lets ConnectNamedPipe below return at once instead of blocking until a client
  // comes.
  const KernelHandle server{CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096,
                                             4096, 0, nullptr)};
  // CreateNamedPipeW reports failure as INVALID_HANDLE_VALUE, not null.
  ASSERT_TRUE(server && server.get() != INVALID_HANDLE_VALUE);
  const Win32Files files;
  for (const std::string& path : {to_utf8(name), std::string("NUL"), std::string("CON")}) {
    auto read = files.read_strict(path, 100);
    // An error and a result holding nothing both count as refusal.
    EXPECT_FALSE(read && *read) << path << " was read";
  }
  // ERROR_PIPE_LISTENING means no client has come; one that opened the pipe and left again would
  // give ERROR_NO_DATA, so even a brief connection shows.
  EXPECT_FALSE(ConnectNamedPipe(server.get(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_LISTENING)) << "a client connected to the pipe";
}

}  // namespace
}  // namespace virel::win32

namespace virel::testing {
INSTANTIATE_SMALL_FILES_CONTRACT(Win32, win32::Win32Files);
}  // namespace virel::testing
