#include "core/icon/icon.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <tuple>
#include <utility>

namespace virel {
namespace {

// The icon file format: https://learn.microsoft.com/en-us/previous-versions/ms997538(v=msdn.10)
constexpr std::size_t kGroupHeaderSize = 6;   // ICONDIR: reserved, type, count
constexpr std::size_t kEntrySize = 16;        // ICONDIRENTRY
constexpr std::uint16_t kIconType = 1;        // 2 would be a cursor
constexpr std::size_t kBitmapHeaderSize = 40; // BITMAPINFOHEADER
constexpr std::uint32_t kUncompressed = 0;    // BI_RGB
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Little-endian fields; the caller has checked that the bytes are there.
std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
std::int32_t read_i32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::int32_t>(read_u32(bytes, at));
}

std::string size_text(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}
std::string name_of(const IconEntry& entry) { return "icon image " + size_text(entry.width, entry.height); }

// width x height x `channels` elements of `element_size` bytes, or nothing when a buffer of that
// many cannot exist (a std::vector holds at most PTRDIFF_MAX bytes).
std::optional<std::size_t> element_count(std::uint64_t width, std::uint64_t height, std::uint64_t channels,
                                         std::uint64_t element_size) {
  const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) / element_size;
  if (width != 0 && height > limit / width) return std::nullopt;
  if (width * height != 0 && channels > limit / (width * height)) return std::nullopt;
  return static_cast<std::size_t>(width * height * channels);
}

// The image to load for an icon of width x height, picked the way the Windows loader picks one:
//  1. an image of exactly that size;
//  2. otherwise the smallest image that covers the request on both sides (closest from above),
//     because scaling down keeps the detail that scaling up would have to invent;
//  3. otherwise, when every image is smaller on some side, the closest one;
// closeness being the sum of the differences of the widths and of the heights, and of equally
// close images the larger. Among images of the chosen size the one with the most bits per pixel
// wins, and among those the first listed.
const IconEntry& best_fit(const std::vector<IconEntry>& entries, std::uint32_t width, std::uint32_t height) {
  auto rank = [&](const IconEntry& entry) {
    const bool exact = entry.width == width && entry.height == height;
    const bool covers = entry.width >= width && entry.height >= height;
    const int kind = exact ? 0 : covers ? 1 : 2;
    const std::int64_t distance = std::abs(std::int64_t{entry.width} - width) + std::abs(std::int64_t{entry.height} - height);
    const std::int64_t area = std::int64_t{entry.width} * entry.height;
    return std::make_tuple(kind, distance, -area, -int{entry.bits_per_pixel});
  };
  // min_element keeps the first of equal ranks, which is the directory order.
  return *std::min_element(entries.begin(), entries.end(),
                           [&](const IconEntry& a, const IconEntry& b) { return rank(a) < rank(b); });
}

// https://learn.microsoft.com/en-us/windows/win32/api/wingdi/ns-wingdi-bitmapinfoheader
// An icon's DIB: the header, an optional colour table, the colour (XOR) rows, then the 1-bit AND
// mask rows, both bottom-up; the header's height counts both. Only 32-bit colour is read: 24-bit
// and palette images are refused as not supported (our own group holds PNG images only, so they
// would have no user), and a monochrome image has no colour to show at all.
Result<Image> decode_dib(const IconEntry& entry) {
  const std::span<const std::uint8_t> bytes = entry.image;
  if (bytes.size() < kBitmapHeaderSize) return Error{name_of(entry) + " is truncated: its bitmap header is cut short"};
  const std::uint32_t header_size = read_u32(bytes, 0);
  if (header_size < kBitmapHeaderSize || header_size > bytes.size()) {
    return Error{name_of(entry) + " is damaged: its bitmap header claims " + std::to_string(header_size) + " bytes"};
  }
  const std::int32_t width = read_i32(bytes, 4);
  const std::int32_t stacked_height = read_i32(bytes, 8);  // colour rows + mask rows
  const std::uint16_t bits = read_u16(bytes, 14);
  if (bits == 1) return Error{name_of(entry) + " is monochrome, which is not supported"};
  if (bits != 32) {
    return Error{name_of(entry) + " has " + std::to_string(bits) + " bits per pixel, which is not supported (only 32)"};
  }
  if (read_u32(bytes, 16) != kUncompressed) return Error{name_of(entry) + " is a compressed bitmap, which is not supported"};
  if (width < 1 || stacked_height < 2 || read_u16(bytes, 12) != 1) {
    return Error{name_of(entry) + " is damaged: its bitmap header describes " + size_text(width, stacked_height) +
                 " pixels in " + std::to_string(read_u16(bytes, 12)) + " planes"};
  }

  const std::uint64_t w = static_cast<std::uint64_t>(width);
  const std::uint64_t h = static_cast<std::uint64_t>(stacked_height / 2);
  const std::uint64_t colour_at = header_size + std::uint64_t{read_u32(bytes, 32)} * 4;  // after any colour table
  const std::uint64_t mask_at = colour_at + w * 4 * h;
  const std::uint64_t mask_stride = (w + 31) / 32 * 4;  // rows padded to 32 bits
  if (mask_at + mask_stride * h > bytes.size()) {
    return Error{name_of(entry) + " is truncated: its " + size_text(w, h) + " pixels and mask need more than its " +
                 std::to_string(bytes.size()) + " bytes"};
  }

  Image image;
  image.width = static_cast<std::uint32_t>(w);
  image.height = static_cast<std::uint32_t>(h);
  image.rgba.resize(w * h * 4);  // bounded by the entry's own size, checked above
  bool has_alpha = false;
  for (std::uint64_t row = 0; row < h; ++row) {
    const std::uint8_t* in = bytes.data() + colour_at + (h - 1 - row) * w * 4;
    std::uint8_t* out = image.rgba.data() + row * w * 4;
    for (std::uint64_t x = 0; x < w; ++x, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
      has_alpha = has_alpha || in[3] != 0;
    }
  }
  // An icon made before alpha channels existed leaves every alpha byte 0 and draws its shape with
  // the mask: a 0 bit is the icon's own pixel, a 1 bit shows the background.
  if (!has_alpha) {
    for (std::uint64_t row = 0; row < h; ++row) {
      const std::uint8_t* mask = bytes.data() + mask_at + (h - 1 - row) * mask_stride;
      std::uint8_t* out = image.rgba.data() + row * w * 4;
      for (std::uint64_t x = 0; x < w; ++x) {
        const bool background = (mask[x / 8] & (0x80 >> (x % 8))) != 0;
        out[x * 4 + 3] = background ? 0 : 255;
      }
    }
  }
  return image;
}

Result<Image> decode_png_entry(const IconEntry& entry, PngDecoder decode_png) {
  if (decode_png == nullptr) return Error{name_of(entry) + " is a PNG image, and no PNG decoder was given"};
  Result<Image> image = decode_png(entry.image);
  if (!image) return Error{name_of(entry) + ": " + image.error().message};
  // The decoder's result is trusted no further than the scaler needs.
  const std::optional<std::size_t> expected = element_count(image->width, image->height, 4, 1);
  if (image->width == 0 || image->height == 0 || !expected || image->rgba.size() != *expected) {
    return Error{name_of(entry) + ": the PNG decoder gave " + std::to_string(image->rgba.size()) + " bytes for " +
                 size_text(image->width, image->height) + " pixels"};
  }
  return image;
}

// One output sample of the box filter: the source samples under it and the share of each.
struct Footprint {
  std::uint32_t first = 0;
  std::vector<float> shares;
};

std::vector<Footprint> footprints(std::uint32_t from, std::uint32_t to) {
  const double step = static_cast<double>(from) / to;  // source samples per output sample
  std::vector<Footprint> result(to);
  for (std::uint32_t i = 0; i < to; ++i) {
    const double start = i * step;
    const double end = std::min(static_cast<double>(from), (i + 1) * step);
    const auto first = static_cast<std::uint32_t>(start);
    const auto last = std::min(from, static_cast<std::uint32_t>(std::ceil(end)));
    result[i].first = first;
    for (std::uint32_t s = first; s < last; ++s) {
      const double covered = std::min(end, s + 1.0) - std::max(start, static_cast<double>(s));
      result[i].shares.push_back(static_cast<float>(covered / step));
    }
  }
  return result;
}

// Area average: every output pixel is the mean of the source area it covers, weighted by how much
// of each source pixel lies under it. It runs on premultiplied colour, so that the colour of
// transparent pixels (often black) does not darken the edges that they border. Separable: rows
// first, then columns. Sizes are checked by the caller.
Image scale(const Image& source, std::uint32_t width, std::uint32_t height) {
  const std::size_t sw = source.width;
  const std::size_t sh = source.height;
  std::vector<float> premultiplied(sw * sh * 4);
  for (std::size_t i = 0; i < sw * sh; ++i) {
    const float alpha = source.rgba[i * 4 + 3];
    for (std::size_t c = 0; c < 3; ++c) premultiplied[i * 4 + c] = source.rgba[i * 4 + c] * alpha / 255.0f;
    premultiplied[i * 4 + 3] = alpha;
  }

  const std::vector<Footprint> across = footprints(source.width, width);
  std::vector<float> rows(std::size_t{width} * sh * 4);
  for (std::size_t y = 0; y < sh; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      float* out = &rows[(y * width + x) * 4];
      for (std::size_t k = 0; k < across[x].shares.size(); ++k) {
        const float* in = &premultiplied[(y * sw + across[x].first + k) * 4];
        for (std::size_t c = 0; c < 4; ++c) out[c] += in[c] * across[x].shares[k];
      }
    }
  }

  const std::vector<Footprint> down = footprints(source.height, height);
  Image result;
  result.width = width;
  result.height = height;
  result.rgba.resize(std::size_t{width} * height * 4);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < down[y].shares.size(); ++k) {
        const float* in = &rows[((down[y].first + k) * width + x) * 4];
        for (std::size_t c = 0; c < 4; ++c) sum[c] += in[c] * down[y].shares[k];
      }
      std::uint8_t* out = &result.rgba[(y * width + x) * 4];
      const long alpha = std::clamp(std::lround(sum[3]), 0L, 255L);
      out[3] = static_cast<std::uint8_t>(alpha);
      for (std::size_t c = 0; c < 3; ++c) {
        out[c] = alpha == 0 ? 0 : static_cast<std::uint8_t>(std::clamp(std::lround(sum[c] * 255.0f / sum[3]), 0L, 255L));
      }
    }
  }
  return result;
}

}  // namespace

bool IconEntry::is_png() const {
  return image.size() >= sizeof kPngSignature && std::memcmp(image.data(), kPngSignature, sizeof kPngSignature) == 0;
}

Result<std::vector<IconEntry>> read_icon_directory(std::span<const std::uint8_t> ico) {
  if (ico.empty()) return Error{"icon group is empty"};
  if (ico.size() < kGroupHeaderSize) return Error{"icon group is truncated: its header is cut short"};
  const std::uint16_t reserved = read_u16(ico, 0);
  const std::uint16_t type = read_u16(ico, 2);
  if (reserved != 0 || type != kIconType) {
    return Error{"icon group is damaged: its header says type " + std::to_string(type) + " (reserved " +
                 std::to_string(reserved) + "), not an icon group"};
  }
  const std::size_t count = read_u16(ico, 4);
  if (count == 0) return Error{"icon group holds no images"};
  if (ico.size() < kGroupHeaderSize + count * kEntrySize) {
    return Error{"icon group is truncated: its directory of " + std::to_string(count) + " images is cut short"};
  }

  std::vector<IconEntry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kGroupHeaderSize + i * kEntrySize;
    IconEntry entry;
    entry.stored_width = ico[at];
    entry.stored_height = ico[at + 1];
    entry.width = entry.stored_width == 0 ? 256 : entry.stored_width;
    entry.height = entry.stored_height == 0 ? 256 : entry.stored_height;
    entry.colour_count = ico[at + 2];
    entry.planes = read_u16(ico, at + 4);
    entry.bits_per_pixel = read_u16(ico, at + 6);
    const std::uint64_t length = read_u32(ico, at + 8);
    const std::uint64_t offset = read_u32(ico, at + 12);
    if (length == 0) return Error{"icon group is damaged: " + name_of(entry) + " has no bytes"};
    if (offset + length > ico.size()) {
      return Error{"icon group is truncated: " + name_of(entry) + " lies at bytes " + std::to_string(offset) + " to " +
                   std::to_string(offset + length) + " of " + std::to_string(ico.size())};
    }
    entry.image = ico.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    entries.push_back(entry);
  }
  return entries;
}

Result<Image> load_icon(std::span<const std::uint8_t> ico, int width, int height, PngDecoder decode_png) {
  if (width < 1 || height < 1) {
    return Error{"invalid icon size " + std::to_string(width) + " x " + std::to_string(height) +
                 ": both sides must be at least 1 pixel"};
  }
  if (!element_count(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), 4, 1)) {
    return Error{"icon size " + size_text(width, height) + " overflows: its pixels do not fit in memory"};
  }
  Result<std::vector<IconEntry>> entries = read_icon_directory(ico);
  if (!entries) return entries.error();
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  const IconEntry& entry = best_fit(*entries, w, h);
  Result<Image> image = entry.is_png() ? decode_png_entry(entry, decode_png) : decode_dib(entry);
  if (!image || (image->width == w && image->height == h)) return image;

  // The scaler's working rows hold the new width at the source's height, in floats.
  if (!element_count(w, std::max(h, image->height), 4, sizeof(float))) {
    return Error{"icon size " + size_text(w, h) + " overflows: scaling " + name_of(entry) + " does not fit in memory"};
  }
  try {
    return scale(*image, w, h);
  } catch (const std::bad_alloc&) {
    return Error{"not enough memory to scale " + name_of(entry) + " to " + size_text(w, h)};
  }
}

std::optional<Image> scale_image(const Image& image, std::uint32_t width, std::uint32_t height) {
  if (image.width == 0 || image.height == 0 || width == 0 || height == 0) return std::nullopt;
  if (element_count(image.width, image.height, 4, 1) != image.rgba.size() ||
      !element_count(width, std::max(height, image.height), 4, sizeof(float))) {
    return std::nullopt;
  }
  try {
    return scale(image, width, height);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

IconSize window_icon_size(IconSize metrics) {
  return IconSize{metrics.width < 1 ? 32 : metrics.width, metrics.height < 1 ? 32 : metrics.height};
}

std::optional<Image> load_default_window_icon(std::span<const std::uint8_t> ico, IconSize metrics,
                                              PngDecoder decode_png) {
  const IconSize size = window_icon_size(metrics);
  Result<Image> icon = load_icon(ico, size.width, size.height, decode_png);
  if (!icon) return std::nullopt;
  return std::move(icon).value();
}

}  // namespace virel
