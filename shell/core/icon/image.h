// An RGBA image: rows from top to bottom, each pixel red, green, blue, alpha, 8 bits each.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/base/result.h"

namespace virel {

struct Image {
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The largest image the shell decodes or holds: a small file may declare a huge image, so a
// decoder asks this before it allocates the pixels.
inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{16} << 20;  // 64 MiB of RGBA
inline constexpr const char* kImageTooLarge = "the image is larger than 16384 pixels on a side or 16777216 pixels in all";

constexpr bool image_size_allowed(std::uint64_t width, std::uint64_t height) {
  return width <= kMaxImageSide && height <= kMaxImageSide && width * height <= kMaxImagePixels;
}

// Asked by a decoder with the size an image declares, once that size is within the limits above and
// before the pixels are allocated: an error refuses the image, and is what the decoder answers.
using ImageSizeCheck = std::function<Result<void>(std::uint32_t width, std::uint32_t height)>;

}  // namespace virel
