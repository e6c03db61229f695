// The default window icon loader on this executable's own resources: group 32512 is the
// application icon, group 2 a 32-bit DIB whose alpha is all 0 (tests/fixtures/icons/dib-no-alpha.ico).
#include "win32/icon_win32.h"

#include <gtest/gtest.h>
#include <wincodec.h>

#include "core/icon/icon.h"
#include "win_test_support.h"

namespace virel::win32 {
namespace {

constexpr WORD kDibWithoutAlphaResource = 2;
// The failure test needs an id that this executable does not contain.
constexpr WORD kMissingResource = 999;

// The 32 px image of the application icon, decoded independently of the system's icon loader (WIC).
Image expected_32px_image() {
  static const std::vector<std::uint8_t> ico = test::read_file(test::windows_path(VIREL_APP_ICON_PATH));
  auto entries = read_icon_directory(ico);
  EXPECT_TRUE(entries) << (entries ? "" : entries.error().message);
  if (!entries) return {};
  // Points into entries, which must therefore outlive the decoding. If several images are 32 px
  // wide, the last one is taken.
  const IconEntry* entry = nullptr;
  for (const IconEntry& candidate : *entries) {
    if (candidate.width == 32) entry = &candidate;
  }
  EXPECT_NE(entry, nullptr);
  if (entry == nullptr) return {};

  // COM has to be initialized on this thread before the factory can be created.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IWICImagingFactory* factory = nullptr;
  EXPECT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))));
  IWICStream* stream = nullptr;
  factory->CreateStream(&stream);
  // The stream does not copy the bytes, so the entry's image must stay in place until the stream
  // is released.
  stream->InitializeFromMemory(const_cast<BYTE*>(entry->image.data()), static_cast<DWORD>(entry->image.size()));
  IWICBitmapDecoder* decoder = nullptr;
  EXPECT_TRUE(SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnLoad, &decoder)));
  IWICBitmapFrameDecode* frame = nullptr;
  decoder->GetFrame(0, &frame);
  IWICBitmapSource* rgba = nullptr;
  // Converts to the byte order and straight alpha of Image, so that the two results can be
  // compared byte for byte.
  WICConvertBitmapSource(GUID_WICPixelFormat32bppRGBA, frame, &rgba);
  Image image{std::vector<std::uint8_t>(32 * 32 * 4), 32, 32};
  // The stride is 32 * 4 = 128 bytes, without padding, so the 32 rows fill the 4096 bytes exactly.
  EXPECT_TRUE(SUCCEEDED(rgba->CopyPixels(nullptr, 32 * 4, static_cast<UINT>(image.rgba.size()), image.rgba.data())));
  rgba->Release();
  frame->Release();
  decoder->Release();
  stream->Release();
  factory->Release();
  return image;
}

TEST(DefaultWindowIcon, IsThe32PixelImageOfTheApplicationIcon) {
  const std::optional<Image> icon = default_window_icon(GetModuleHandleW(nullptr), IconSize{32, 32});
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  ASSERT_EQ(icon->rgba.size(), 4096u);
  const Image expected = expected_32px_image();
  ASSERT_EQ(expected.rgba.size(), icon->rgba.size());
  // Stops at the first difference, so the message names the place: byte 130 is in pixel 32, the
  // first of the second row.
  for (std::size_t i = 0; i < expected.rgba.size(); ++i) {
    ASSERT_EQ(icon->rgba[i], expected.rgba[i]) << "byte " << i << " (pixel " << i / 4 << ")";
  }
}

TEST(DefaultWindowIcon, MetricsBelowOneCountAs32) {
  // One metric below one is enough, as {0, 32} shows; the result is 32 x 32 in each case.
  for (const IconSize metrics : {IconSize{0, 0}, IconSize{-1, 0}, IconSize{0, 32}}) {
    const std::optional<Image> icon = default_window_icon(GetModuleHandleW(nullptr), metrics);
    ASSERT_TRUE(icon) << metrics.width << " x " << metrics.height;
    EXPECT_EQ(icon->width, 32u);
    EXPECT_EQ(icon->height, 32u);
  }
  // Usable metrics are kept, so the 32 px size is a fallback and not a fixed result.
  const std::optional<Image> large = default_window_icon(GetModuleHandleW(nullptr), IconSize{48, 48});
  ASSERT_TRUE(large);
  EXPECT_EQ(large->width, 48u);
  EXPECT_EQ(large->rgba.size(), 48u * 48u * 4u);
}

TEST(DefaultWindowIcon, AlphaComesFromTheMaskWhenTheImageHasNone) {
  auto icon = load_icon_resource(GetModuleHandleW(nullptr), kDibWithoutAlphaResource, 32, 32);
  ASSERT_TRUE(icon) << icon.error().message;
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      // Rows follow one another with four bytes per pixel: x = 5, y = 2 starts at (2 * 32 + 5) * 4
      // = 276 and should hold 0x80, 16, 40, 255.
      const std::uint8_t* pixel = &icon->rgba[(y * 32 + x) * 4];
      // The fixture's colour is blue = x * 8, green = y * 8, red = 0x80, rows top to bottom.
      ASSERT_EQ(pixel[0], 0x80) << x << "," << y;
      // The largest value is 31 * 8 = 248, so nothing wraps and each row has its own green, as
      // each column has its own blue. A flipped image or swapped channels would therefore show.
      ASSERT_EQ(pixel[1], y * 8 % 256) << x << "," << y;
      ASSERT_EQ(pixel[2], x * 8 % 256) << x << "," << y;
      // Black in an icon's mask means that the image shows, so column 15 is opaque and column 16
      // transparent. The colour checks above cover the transparent half too: its colours must be
      // kept, not cleared.
      ASSERT_EQ(pixel[3], x < 16 ? 255 : 0) << "the mask is black on the left half only; " << x << "," << y;
    }
  }
}

TEST(DefaultWindowIcon, FailuresGiveNoIcon) {
  // Here a missing resource gives just an empty result; load_icon_resource, below, also tells the
  // reason.
  EXPECT_FALSE(default_window_icon(GetModuleHandleW(nullptr), IconSize{32, 32}, kMissingResource));
  auto missing = load_icon_resource(GetModuleHandleW(nullptr), kMissingResource, 32, 32);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("LoadImageW failed"), std::string::npos) << missing.error().message;
  // The resource exists, so the width of 0 alone causes the error. LoadImageW would take 0 as a
  // request for the resource's own size, and unlike default_window_icon this function does not
  // replace it with 32.
  auto invalid = load_icon_resource(GetModuleHandleW(nullptr), kApplicationIconResource, 0, 32);
  ASSERT_FALSE(invalid);
  EXPECT_NE(invalid.error().message.find("0x80070057"), std::string::npos) << invalid.error().message;  // E_INVALIDARG
}

}  // namespace
}  // namespace virel::win32
