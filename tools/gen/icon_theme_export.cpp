/*
 * Checks a whole icon group before touching the disk, then rebuilds the theme folder from it. The
 * entries that read_icon_directory returns are tested one by one and gathered in a map keyed by
 * width, which picks one image per size and also sets the ascending order of the files and of the
 * returned list. Failures at any stage leave as exceptions.
 */
#include "icon_theme_export.h"

#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

#include "core/icon/icon.h"

namespace virel::gen {
namespace {

namespace fs = std::filesystem;

std::string size_text(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Needs at + 3 to be inside `bytes`, as nothing is checked here. The casts come before the shifts
// because a byte would otherwise promote to signed int, which a shift by 24 can overflow.
std::uint32_t read_u32_be(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | static_cast<std::uint32_t>(bytes[at + 3]);
}

// https://www.w3.org/TR/png-3/#11IHDR : the first chunk after the 8-byte signature is IHDR, whose
// data begins with the width and the height, big-endian.
void check_png_size(const IconEntry& entry) {
  const std::span<const std::uint8_t> png = entry.image;
  // The 24 bytes are the signature (8), the chunk length (4), the type at offset 12 (4), then
  // width at 16 and height at 20.
  if (png.size() < 24 || std::memcmp(png.data() + 12, "IHDR", 4) != 0) {
    throw std::runtime_error("icon image " + size_text(entry.width, entry.height) + " is a damaged PNG: no IHDR chunk");
  }
  const std::uint32_t width = read_u32_be(png, 16);
  const std::uint32_t height = read_u32_be(png, 20);
  if (width != entry.width || height != entry.height) {
    throw std::runtime_error("icon image " + size_text(entry.width, entry.height) + " holds a PNG of " +
                             size_text(width, height));
  }
}

// The image to install for each size, checked.
std::map<std::uint32_t, IconEntry> images_by_size(std::span<const std::uint8_t> ico) {
  Result<std::vector<IconEntry>> entries = read_icon_directory(ico);
  if (!entries) throw std::runtime_error(entries.error().message);
  std::map<std::uint32_t, IconEntry> chosen;
  for (const IconEntry& entry : *entries) {
    const std::string name = "icon image " + size_text(entry.width, entry.height);
    if (!entry.is_png()) {
      throw std::runtime_error(name + " is a bitmap: icon themes take PNG images, so store every size as PNG");
    }
    if (entry.width != entry.height) throw std::runtime_error(name + " is not square, which icon themes require");
    check_png_size(entry);
    // When the size is already present, try_emplace changes nothing and `found` is the earlier
    // image. So 48 x 48 at 8 bits followed by 48 x 48 at 32 bits ends with the second.
    auto [found, added] = chosen.try_emplace(entry.width, entry);
    if (!added && entry.bits_per_pixel > found->second.bits_per_pixel) found->second = entry;
  }
  return chosen;
}

void write_bytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so a missing folder is reported here too.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::vector<std::uint32_t> export_icon_theme_images(std::span<const std::uint8_t> ico, const std::string& icon_name,
                                                    const fs::path& root) {
  // Must stay ahead of remove_all: an icon that is refused throws while the previously exported
  // files are still in place.
  const std::map<std::uint32_t, IconEntry> images = images_by_size(ico);
  // Sizes that an earlier icon had and this one lacks must not stay behind.
  const fs::path theme = root / "hicolor";
  fs::remove_all(theme);
  std::vector<std::uint32_t> sizes;
  for (const auto& [size, entry] : images) {
    const fs::path folder = theme / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    fs::create_directories(folder);
    write_bytes(folder / (icon_name + ".png"), entry.image);
    sizes.push_back(size);
  }
  return sizes;
}

}  // namespace virel::gen
