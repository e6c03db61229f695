// An RGBA image: rows from top to bottom, each pixel red, green, blue, alpha, 8 bits each.
#pragma once

#include <cstdint>
#include <vector>

namespace virel {

struct Image {
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace virel
