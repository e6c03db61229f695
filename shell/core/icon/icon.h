// The application icon group and the default window icon made from it.
//
// The build carries the bytes of app/icons/icon.ico, an icon group of several images of one mark.
// At start the window icon is taken from it the way the Windows loader takes an icon of a given
// size: the best-fitting image is picked, decoded (PNG through the backend's decoder, 32-bit DIBs
// here), and scaled when it is not exactly the size asked for. The bytes come from our build, but
// every read is bounds-checked: a damaged or truncated group is an error, never a crash.
//
//   std::optional<Image> icon =
//       load_default_window_icon(icon_group, IconSize{32, 32}, &gtk::decode_png);
//   // icon->width == 32, icon->rgba.size() == 32 * 32 * 4 at the standard size
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/icon/image.h"
#include "core/base/result.h"

namespace virel {

// The platform's standard icon size in pixels, as the system reports it; values below 1 mean it
// reports none.
struct IconSize {
  int width = 0;
  int height = 0;
};

// Decodes a PNG stream to RGBA rows, top to bottom (the backend's decoder in the shipped client).
using PngDecoder = Result<Image> (*)(std::span<const std::uint8_t> png);

// One image of an icon group, as its directory entry describes it.
struct IconEntry {
  std::uint32_t width = 0;          // pixels; a stored 0 means 256
  std::uint32_t height = 0;
  std::uint8_t stored_width = 0;    // the directory's own bytes
  std::uint8_t stored_height = 0;
  std::uint8_t colour_count = 0;
  std::uint16_t planes = 0;
  std::uint16_t bits_per_pixel = 0;
  std::span<const std::uint8_t> image;  // the stored image, inside the group's bytes

  bool is_png() const;  // the stored image begins with the PNG signature; otherwise it is a DIB
};

// The entries of an icon group in directory order. Fails when the group is empty, truncated, not
// an icon group, holds no images, or names image bytes outside itself.
Result<std::vector<IconEntry>> read_icon_directory(std::span<const std::uint8_t> ico);

// The icon at exactly width x height: the best-fitting image of the group, decoded and, when its
// size differs, scaled. A width or height below 1 is an invalid-argument error; a width x height x 4
// that does not fit in memory's address range is a size-overflow error.
Result<Image> load_icon(std::span<const std::uint8_t> ico, int width, int height, PngDecoder decode_png);

// `image` at width x height by area average (the scaling of load_icon); nothing when the image
// holds no pixels or other bytes than its size says, a side is 0, or memory runs out.
std::optional<Image> scale_image(const Image& image, std::uint32_t width, std::uint32_t height);

// The size the default window icon is made at: the platform's standard icon size, a metric below 1
// (a system that reports none) counting as the classic 32.
IconSize window_icon_size(IconSize metrics);

// The default window icon at window_icon_size(metrics).
// Any failure gives no icon: the window then keeps the toolkit's own, and nothing is reported.
std::optional<Image> load_default_window_icon(std::span<const std::uint8_t> ico, IconSize metrics,
                                              PngDecoder decode_png);

}  // namespace virel
