// Asset keys: from any path, the key a lookup compares with the generated table's keys.
#include <string>

#include "core/assets/asset_path.h"
#include "fuzz_input.h"

namespace {

using virel::fuzz::expect;

void check_key(std::string_view path) {
  const std::string key = virel::asset_key(path);
  expect(key.starts_with('/'), "a key starts with '/'");
  expect(key == "/" || !key.ends_with('/'), "a key other than \"/\" has no trailing '/'");
  // The components as the key writes them, between its '/' separators.
  if (key != "/") {
    for (std::size_t start = 1; start <= key.size();) {
      const std::size_t end = std::min(key.find('/', start), key.size());
      const std::string_view component = std::string_view(key).substr(start, end - start);
      expect(!component.empty(), "a key has no empty component");
      expect(component != ".", "a key has no \".\" component");
      start = end + 1;
    }
  }
  expect(virel::asset_key(key) == key, "a key is its own key");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_key(input);                                // as the generator keys file paths
  check_key(virel::decode_request_path(input));   // as the asset protocol keys request paths
  return 0;
}
