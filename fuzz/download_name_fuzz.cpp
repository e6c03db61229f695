// The name a download is saved under, from the name a server or page suggests: whatever it sends,
// the name stays inside the download folder, is no hidden file, and is valid UTF-8 of bounded length.
#include <string>

#include "core/policy/download_policy.h"
#include "fuzz_input.h"

using virel::fuzz::expect;
using virel::fuzz::is_valid_utf8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view suggested(reinterpret_cast<const char*>(data), size);
  const std::string name = virel::download_file_name(suggested);
  expect(!name.empty() && name.size() <= 200, "the name is not empty and at most 200 bytes");
  expect(name.find_first_of("/\\") == std::string::npos, "the name has no path separator");
  expect(name.front() != '.' && name != "..", "the name is not hidden and not a parent folder");
  expect(is_valid_utf8(name), "the name is valid UTF-8");
  for (unsigned char c : name) expect(c >= 0x20 && c != 0x7f, "the name has no control character");
  expect(virel::download_file_name(name) == name, "a safe name stays as it is");

  // Uniqueness never returns a taken name and never changes the folder.
  const std::string unique = virel::unique_download_name(name, [&](std::string_view n) { return n == name; });
  expect(unique != name && unique.find('/') == std::string::npos, "a taken name is replaced by a free one");
  return 0;
}
