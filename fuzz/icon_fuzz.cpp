// The icon loader on arbitrary icon-group bytes, with the backend's PNG decoder: every image the
// directory names lies inside the group, and a load gives an error or an image of exactly the size
// asked for.
//
// Input: two bytes giving the requested width and height (1 to 64), then the icon group.
#include <span>

#include "core/icon/icon.h"
#include "gtk/png_decoder_gtk.h"
#include "fuzz_input.h"

namespace {

using virel::fuzz::expect;

bool lies_within(std::span<const std::uint8_t> part, std::span<const std::uint8_t> whole) {
  return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  virel::fuzz::FuzzFields fields(data, size);
  const int width = 1 + fields.byte() % 64;
  const int height = 1 + fields.byte() % 64;
  const std::span<const std::uint8_t> group = virel::fuzz::bytes_of(fields.rest());

  if (const auto entries = virel::read_icon_directory(group)) {
    expect(!entries->empty(), "a directory that reads holds an image");
    for (const virel::IconEntry& entry : *entries) {
      expect(lies_within(entry.image, group), "every image of the directory lies inside the group");
    }
  }
  const virel::Result<virel::Image> icon = virel::load_icon(group, width, height, &virel::gtk::decode_png);
  if (!icon) {
    expect(!icon.error().message.empty(), "a failed load says why");
    return 0;
  }
  expect(icon->width == static_cast<std::uint32_t>(width) && icon->height == static_cast<std::uint32_t>(height),
         "an icon has exactly the size asked for");
  expect(icon->rgba.size() == std::size_t{icon->width} * icon->height * 4, "an icon has four bytes per pixel");
  return 0;
}
