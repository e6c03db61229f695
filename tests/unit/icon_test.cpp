#include "core/icon/icon.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtk/png_decoder_gtk.h"
#include "test_platform.h"

namespace virel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgba = std::array<std::uint8_t, 4>;

Bytes read_app_icon() {
  std::ifstream file(VIREL_APP_ICON_PATH, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

void put_u16(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void put_u32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// An icon group written the way the icon file format lays it out.
struct GroupImage {
  std::uint8_t stored_width;
  std::uint8_t stored_height;
  std::uint16_t bits_per_pixel;
  Bytes image;
};

Bytes icon_group(const std::vector<GroupImage>& images) {
  Bytes out;
  put_u16(out, 0);
  put_u16(out, 1);
  put_u16(out, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (const GroupImage& image : images) {
    out.push_back(image.stored_width);
    out.push_back(image.stored_height);
    out.push_back(0);  // colour count
    out.push_back(0);  // reserved
    put_u16(out, 1);   // planes
    put_u16(out, image.bits_per_pixel);
    put_u32(out, static_cast<std::uint32_t>(image.image.size()));
    put_u32(out, offset);
    offset += static_cast<std::uint32_t>(image.image.size());
  }
  for (const GroupImage& image : images) out.insert(out.end(), image.image.begin(), image.image.end());
  return out;
}

Bytes group_of(const IconEntry& entry) {
  return icon_group({{entry.stored_width, entry.stored_height, entry.bits_per_pixel, Bytes(entry.image.begin(), entry.image.end())}});
}

// BITMAPINFOHEADER of an icon image: the height counts the colour rows and the mask rows.
Bytes bitmap_header(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t compression = 0) {
  Bytes out;
  put_u32(out, 40);
  put_u32(out, static_cast<std::uint32_t>(width));
  put_u32(out, static_cast<std::uint32_t>(height * 2));
  put_u16(out, 1);
  put_u16(out, bits);
  put_u32(out, compression);
  for (int i = 0; i < 5; ++i) put_u32(out, 0);  // image size, resolution, colour table use
  return out;
}

// A 32-bit DIB of one opaque colour, with an all-zero mask. `bgr` is in the file's byte order.
Bytes solid_dib(std::int32_t size, std::array<std::uint8_t, 3> bgr) {
  Bytes out = bitmap_header(size, size, 32);
  for (std::int32_t i = 0; i < size * size; ++i) out.insert(out.end(), {bgr[0], bgr[1], bgr[2], 0xff});
  out.resize(out.size() + static_cast<std::size_t>((size + 31) / 32 * 4 * size), 0);
  return out;
}

// A DIB of another depth; its pixels and mask are zero, enough for a loader that must refuse it.
Bytes dib_of_depth(std::int32_t size, std::uint16_t bits) {
  Bytes out = bitmap_header(size, size, bits);
  if (bits <= 8) out.resize(out.size() + (4u << bits), 0);  // the colour table
  const std::size_t colour_stride = static_cast<std::size_t>((size * bits + 31) / 32 * 4);
  const std::size_t mask_stride = static_cast<std::size_t>((size + 31) / 32 * 4);
  out.resize(out.size() + (colour_stride + mask_stride) * static_cast<std::size_t>(size), 0);
  return out;
}

std::vector<Rgba> pixels_of(const Image& image) {
  std::vector<Rgba> pixels(image.rgba.size() / 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    for (std::size_t c = 0; c < 4; ++c) pixels[i][c] = image.rgba[i * 4 + c];
  }
  return pixels;
}

Result<Image> refuse_png(std::span<const std::uint8_t>) { return Error{"no PNG expected here"}; }

// ---------------------------------------------------------------------------------------------
// The application icon as the build carries it.

class AppIcon : public ::testing::Test {
 protected:
  void SetUp() override {
    ico_ = read_app_icon();
    ASSERT_FALSE(ico_.empty()) << "cannot read " << VIREL_APP_ICON_PATH;
    auto entries = read_icon_directory(ico_);
    ASSERT_TRUE(entries) << entries.error().message;
    entries_ = std::move(entries).value();
  }
  const IconEntry& entry_of_size(std::uint32_t size) const {
    for (const IconEntry& entry : entries_) {
      if (entry.width == size) return entry;
    }
    throw std::logic_error("no entry of size " + std::to_string(size));
  }

  Bytes ico_;
  std::vector<IconEntry> entries_;
};

TEST_F(AppIcon, HoldsSevenSquarePngImagesOf32Bits) {
  const std::uint32_t sizes[] = {16, 24, 32, 48, 64, 128, 256};
  ASSERT_EQ(entries_.size(), std::size(sizes));
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const IconEntry& entry = entries_[i];
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(entry.width, sizes[i]);
    EXPECT_EQ(entry.height, sizes[i]);
    EXPECT_EQ(entry.stored_width, sizes[i] == 256 ? 0 : sizes[i]);
    EXPECT_EQ(entry.stored_height, sizes[i] == 256 ? 0 : sizes[i]);
    EXPECT_EQ(entry.bits_per_pixel, 32);
    EXPECT_EQ(entry.planes, 1);
    EXPECT_EQ(entry.colour_count, 0);
    ASSERT_TRUE(entry.is_png());
    // IHDR: bit depth 8, colour type 6 (RGBA).
    ASSERT_GT(entry.image.size(), 26u);
    EXPECT_EQ(entry.image[24], 8);
    EXPECT_EQ(entry.image[25], 6);
    auto decoded = gtk::decode_png(entry.image);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->width, sizes[i]);
    EXPECT_EQ(decoded->height, sizes[i]);
  }
}

TEST_F(AppIcon, StandardSizeIsThe32PixelImageAsItIs) {
  // The Linux client's standard size (no system metric can be read before the toolkit starts).
  const std::optional<Image> icon = testing::TestPlatform().default_window_icon(ico_);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  EXPECT_EQ(icon->rgba.size(), 4096u);
  auto direct = gtk::decode_png(entry_of_size(32).image);
  ASSERT_TRUE(direct);
  EXPECT_EQ(icon->rgba, direct->rgba);
  // The mark is drawn with transparent corners and an opaque middle.
  EXPECT_EQ(icon->rgba[3], 0);
  EXPECT_EQ(icon->rgba[(16 * 32 + 16) * 4 + 3], 255);
}

TEST_F(AppIcon, MetricsBelowOneCountAs32) {
  struct Case {
    IconSize metrics;
    std::uint32_t width, height;
  };
  const Case cases[] = {{{0, 0}, 32, 32}, {{-1, -7}, 32, 32}, {{48, 0}, 48, 32}, {{0, 16}, 32, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.metrics.width) + " x " + std::to_string(c.metrics.height));
    const std::optional<Image> icon = load_default_window_icon(ico_, c.metrics, gtk::decode_png);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, c.width);
    EXPECT_EQ(icon->height, c.height);
    EXPECT_EQ(icon->rgba.size(), std::size_t{c.width} * c.height * 4);
  }
}

TEST_F(AppIcon, ASizeBetweenImagesIsScaledDownFromTheNextLarger) {
  auto icon = load_icon(ico_, 40, 40, gtk::decode_png);
  ASSERT_TRUE(icon) << icon.error().message;
  ASSERT_EQ(icon->rgba.size(), 40u * 40 * 4);
  auto from_48 = load_icon(group_of(entry_of_size(48)), 40, 40, gtk::decode_png);
  auto from_32 = load_icon(group_of(entry_of_size(32)), 40, 40, gtk::decode_png);
  ASSERT_TRUE(from_48 && from_32);
  EXPECT_EQ(icon->rgba, from_48->rgba);
  EXPECT_NE(icon->rgba, from_32->rgba);
}

// Truncation and damage of the real group end in an error or a whole icon, never in a read
// outside the bytes (which the sanitizer builds would report).
TEST_F(AppIcon, EveryProperPrefixIsRefusedAndDirectoryDamageIsContained) {
  for (std::size_t length = 0; length < ico_.size(); ++length) {
    ASSERT_FALSE(load_icon(std::span(ico_).first(length), 32, 32, gtk::decode_png)) << "length " << length;
  }
  for (std::size_t at = 0; at < 6 + 16 * entries_.size(); ++at) {
    for (std::uint8_t value : {0x00, 0x7f, 0xff}) {
      Bytes damaged = ico_;
      damaged[at] = value;
      auto icon = load_icon(damaged, 32, 32, gtk::decode_png);
      if (icon) {
        EXPECT_EQ(icon->rgba.size(), 4096u) << "byte " << at;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// 32-bit DIB images, decoded by our own code.

// 3 x 2 pixels, every alpha byte 0, so the mask gives the shape. Rows are stored bottom-up,
// pixels as blue, green, red, alpha; mask rows are padded to 4 bytes, the first pixel in bit 7.
Bytes dib_without_alpha() {
  Bytes out = bitmap_header(3, 2, 32);
  const Bytes colour = {
      0xff, 0xff, 0xff, 0, 0x00, 0x00, 0x00, 0, 0x80, 0x80, 0x80, 0,  // bottom: white, black, grey
      0x00, 0x00, 0xff, 0, 0x00, 0xff, 0x00, 0, 0xff, 0x00, 0x00, 0,  // top: red, green, blue
  };
  const Bytes mask = {
      0b1010'0000, 0, 0, 0,  // bottom: white and grey show the background
      0b0100'0000, 0, 0, 0,  // top: green shows the background
  };
  out.insert(out.end(), colour.begin(), colour.end());
  out.insert(out.end(), mask.begin(), mask.end());
  return out;
}

TEST(IconDib, WithoutAlphaTheMaskGivesTheShapeAndChannelsComeOutAsRgba) {
  const Bytes ico = icon_group({{3, 2, 32, dib_without_alpha()}});
  auto icon = load_icon(ico, 3, 2, refuse_png);
  ASSERT_TRUE(icon) << icon.error().message;
  const std::vector<Rgba> expected = {
      {0xff, 0x00, 0x00, 0xff}, {0x00, 0xff, 0x00, 0x00}, {0x00, 0x00, 0xff, 0xff},
      {0xff, 0xff, 0xff, 0x00}, {0x00, 0x00, 0x00, 0xff}, {0x80, 0x80, 0x80, 0x00},
  };
  EXPECT_EQ(pixels_of(*icon), expected);
}

TEST(IconDib, AnImageWithAlphaKeepsItAndIgnoresTheMask) {
  Bytes dib = dib_without_alpha();
  dib[40 + 12 + 3] = 0x80;  // the top-left (red) pixel is half transparent; every other alpha stays 0
  auto icon = load_icon(icon_group({{3, 2, 32, dib}}), 3, 2, refuse_png);
  ASSERT_TRUE(icon) << icon.error().message;
  const std::vector<Rgba> pixels = pixels_of(*icon);
  const std::uint8_t alphas[] = {0x80, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(pixels[i][3], alphas[i]) << "pixel " << i;
}

// ---------------------------------------------------------------------------------------------
// Which image is picked, and how it is scaled.

constexpr Rgba kRed = {0xff, 0, 0, 0xff};
constexpr Rgba kGreen = {0, 0xff, 0, 0xff};
constexpr Rgba kBlue = {0, 0, 0xff, 0xff};

// Each 32-bit image has a colour of its own, so the result shows which one was picked. The
// images of lower depth cannot be decoded here: picking one of them fails the load.
Bytes colour_coded_group() {
  return icon_group({
      {48, 48, 1, dib_of_depth(48, 1)},
      {32, 32, 24, dib_of_depth(32, 24)},
      {32, 32, 32, solid_dib(32, {0, 0xff, 0})},
      {16, 16, 32, solid_dib(16, {0, 0, 0xff})},
      {48, 48, 32, solid_dib(48, {0xff, 0, 0})},
  });
}

TEST(IconChoice, ExactFirstThenTheClosestLargerThenTheClosestSmaller) {
  struct Case {
    int width, height;
    Rgba colour;
  };
  const Case cases[] = {
      {16, 16, kRed},   {32, 32, kGreen}, {48, 48, kBlue},   // exact, and the 32-bit image of its size
      {17, 17, kGreen}, {40, 40, kBlue},  {20, 8, kGreen},   // the smallest that covers both sides
      {16, 40, kBlue},  {8, 8, kRed},                        // scaled down
      {64, 64, kBlue},  {64, 40, kBlue},                     // nothing covers: the closest, scaled up
      {64, 16, kBlue},                                        // 16, 32 and 48 equally close: the larger
  };
  const Bytes ico = colour_coded_group();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    auto icon = load_icon(ico, c.width, c.height, refuse_png);
    ASSERT_TRUE(icon) << icon.error().message;
    EXPECT_EQ(icon->width, static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(icon->height, static_cast<std::uint32_t>(c.height));
    const std::vector<Rgba> pixels = pixels_of(*icon);
    ASSERT_EQ(pixels.size(), std::size_t(c.width) * c.height);
    for (const Rgba& pixel : pixels) ASSERT_EQ(pixel, c.colour);  // a solid colour stays exact when scaled
  }
}

TEST(IconScaling, AveragesAreaInPremultipliedColour) {
  // 2 x 2: an opaque red column beside a transparent black one.
  Bytes dib = bitmap_header(2, 2, 32);
  for (int row = 0; row < 2; ++row) dib.insert(dib.end(), {0, 0, 0xff, 0xff, 0, 0, 0, 0});
  dib.resize(dib.size() + 8, 0);
  const Bytes ico = icon_group({{2, 2, 32, dib}});
  struct Case {
    int width, height;
    std::vector<Rgba> pixels;
  };
  const Rgba half_red = {0xff, 0, 0, 0x80};  // straight averaging would darken it to 0x80, 0, 0
  const Rgba clear = {0, 0, 0, 0};
  const Case cases[] = {
      {1, 1, {half_red}},
      {3, 1, {kRed, half_red, clear}},
      {4, 2, {kRed, kRed, clear, clear, kRed, kRed, clear, clear}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    auto icon = load_icon(ico, c.width, c.height, refuse_png);
    ASSERT_TRUE(icon) << icon.error().message;
    EXPECT_EQ(pixels_of(*icon), c.pixels);
  }
}

// Any image scales as an icon does; one whose bytes disagree with its size, or a size of 0, not at all.
TEST(IconScaling, ScaleImageIsTheIconScalingForAnyImage) {
  const Image red_and_clear{Bytes{0xff, 0, 0, 0xff, 0, 0, 0, 0}, 2, 1};
  const std::optional<Image> one = scale_image(red_and_clear, 1, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(pixels_of(*one), (std::vector<Rgba>{{0xff, 0, 0, 0x80}}));
  EXPECT_FALSE(scale_image(Image{Bytes(12), 2, 2}, 1, 1));
  EXPECT_FALSE(scale_image(red_and_clear, 0, 1));
  EXPECT_FALSE(scale_image(Image{}, 1, 1));
}

// ---------------------------------------------------------------------------------------------
// Failures.

Result<Image> inconsistent_png(std::span<const std::uint8_t>) { return Image{Bytes(12), 2, 2}; }

TEST(IconErrors, BrokenGroupsAndImagesGiveAnErrorAndNoWindowIcon) {
  const Bytes app = read_app_icon();
  ASSERT_FALSE(app.empty());
  auto patched = [](Bytes bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
    for (std::uint8_t value : values) bytes.at(at++) = value;
    return bytes;
  };
  const IconEntry app_32 = read_icon_directory(app)->at(2);
  const std::size_t app_32_at = static_cast<std::size_t>(app_32.image.data() - app.data());
  Bytes cut_dib = solid_dib(32, {1, 2, 3});
  cut_dib.resize(cut_dib.size() - 1);
  Bytes os2_header = solid_dib(32, {1, 2, 3});
  os2_header[0] = 12;  // BITMAPCOREHEADER, which icons do not use

  struct Case {
    const char* name;
    Bytes ico;
    PngDecoder decoder;
    const char* error;
  };
  const Case cases[] = {
      {"empty", {}, gtk::decode_png, "icon group is empty"},
      {"header cut short", {0, 0, 1, 0}, gtk::decode_png, "icon group is truncated"},
      {"cursor group", patched(app, 2, {2}), gtk::decode_png, "not an icon group"},
      {"no images", {0, 0, 1, 0, 0, 0}, gtk::decode_png, "icon group holds no images"},
      {"directory cut short", Bytes(app.begin(), app.begin() + 6 + 16 * 6), gtk::decode_png,
       "icon group is truncated"},
      {"last image cut short", Bytes(app.begin(), app.end() - 1), gtk::decode_png, "icon group is truncated"},
      {"image placed past the end", patched(app, 6 + 16 * 2 + 12, {0xff, 0xff, 0xff, 0x7f}), gtk::decode_png,
       "icon group is truncated"},
      {"image of no bytes", patched(app, 6 + 16 * 2 + 8, {0, 0, 0, 0}), gtk::decode_png, "has no bytes"},
      {"PNG damaged", patched(app, app_32_at + 16, {0xde, 0xad, 0xbe, 0xef, 0xde, 0xad, 0xbe, 0xef}),
       gtk::decode_png, "icon image 32 x 32: PNG image could not be decoded"},
      {"PNG decoder gives a short buffer", app, inconsistent_png, "the PNG decoder gave 12 bytes for 2 x 2"},
      {"no PNG decoder", app, nullptr, "no PNG decoder"},
      {"monochrome", icon_group({{32, 32, 1, dib_of_depth(32, 1)}}), refuse_png,
       "icon image 32 x 32 is monochrome, which is not supported"},
      {"24 bits", icon_group({{32, 32, 24, dib_of_depth(32, 24)}}), refuse_png,
       "has 24 bits per pixel, which is not supported"},
      {"compressed bitmap", icon_group({{32, 32, 32, patched(solid_dib(32, {1, 2, 3}), 16, {3})}}), refuse_png,
       "compressed bitmap, which is not supported"},
      {"bitmap header too small", icon_group({{32, 32, 32, os2_header}}), refuse_png, "is damaged"},
      {"bitmap of negative width", icon_group({{32, 32, 32, patched(solid_dib(32, {1, 2, 3}), 4, {0xe0, 0xff, 0xff, 0xff})}}),
       refuse_png, "is damaged"},
      {"bitmap cut short", icon_group({{32, 32, 32, cut_dib}}), refuse_png, "icon image 32 x 32 is truncated"},
      {"bitmap header cut short", icon_group({{32, 32, 32, Bytes(cut_dib.begin(), cut_dib.begin() + 39)}}), refuse_png,
       "icon image 32 x 32 is truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto icon = load_icon(c.ico, 32, 32, c.decoder);
    ASSERT_FALSE(icon);
    EXPECT_NE(icon.error().message.find(c.error), std::string::npos) << icon.error().message;
    EXPECT_FALSE(load_default_window_icon(c.ico, IconSize{32, 32}, c.decoder));
  }
}

TEST(IconErrors, SizesBelowOneAndBeyondMemoryAreRefused) {
  const Bytes ico = icon_group({{3, 2, 32, dib_without_alpha()}});
  struct Case {
    int width, height;
    const char* error;
  };
  const Case cases[] = {
      {0, 32, "invalid icon size 0 x 32"},
      {32, 0, "invalid icon size 32 x 0"},
      {-1, -1, "invalid icon size -1 x -1"},
      {INT_MAX, INT_MAX, "overflows"},
  };
  for (const Case& c : cases) {
    auto icon = load_icon(ico, c.width, c.height, refuse_png);
    ASSERT_FALSE(icon) << c.width << " x " << c.height;
    EXPECT_NE(icon.error().message.find(c.error), std::string::npos) << icon.error().message;
  }
}

}  // namespace
}  // namespace virel
