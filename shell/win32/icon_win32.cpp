/*
 * Turns an icon resource into RGBA pixels through GDI. The system picks and scales the icon, its
 * colour bitmap is read as BGRA, alpha is taken from the mask if the colours carry none, and red
 * and blue are swapped last. Failures travel up as an Error until default_window_icon turns them
 * into no icon.
 */
#include "win32/icon_win32.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "win32/handle_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

Error hresult_error(HRESULT code, const std::string& what) { return Error{what + ": " + describe_hresult(code)}; }

// The bitmap's pixels as 32-bit rows from top to bottom (blue, green, red, alpha per pixel).
Result<std::vector<std::uint8_t>> read_bitmap(HBITMAP bitmap, int width, int height, std::size_t size) {
  MemoryDc dc{CreateCompatibleDC(nullptr)};
  if (!dc) return Error{"CreateCompatibleDC failed: " + describe_error(GetLastError())};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);  // 40 bytes
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // GetDIBits is not told the buffer's length, so `size` must be width * height * 4. Rows of
  // 32-bit pixels need no padding.
  std::vector<std::uint8_t> pixels(size, 0);
  const int lines = GetDIBits(dc.get(), bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
  // GetDIBits returns 0 on failure, so this one test catches both a failed and a partial read.
  if (lines < height) {
    return hresult_error(E_FAIL, "GetDIBits copied " + std::to_string(lines < 0 ? 0 : lines) + " of " +
                                     std::to_string(height) + " scan lines");
  }
  return pixels;
}

}  // namespace

IconSize system_icon_size() { return IconSize{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)}; }

Result<Image> load_icon_resource(HMODULE module, WORD resource, int width, int height) {
  // LoadImageW reads a zero size as a request for the resource's own size, which would not match
  // the rows read below.
  if (width <= 0 || height <= 0) return hresult_error(E_INVALIDARG, "invalid icon size");
  IconHandle icon{static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(resource), IMAGE_ICON, width, height, LR_DEFAULTCOLOR))};
  if (!icon) return Error{"LoadImageW failed: " + describe_error(GetLastError())};

  ICONINFO info{};
  if (!GetIconInfo(icon.get(), &info)) return Error{"GetIconInfo failed: " + describe_error(GetLastError())};
  // GetIconInfo creates both bitmaps for the caller, so they are owned here before any early
  // return. A monochrome icon has no colour bitmap.
  const BitmapHandle colour{info.hbmColor};
  const BitmapHandle mask{info.hbmMask};
  if (!colour) return hresult_error(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), "monochrome icons are not supported");

  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  // Dividing instead of multiplying keeps the test itself from overflowing; h is not zero, as
  // checked above.
  if (w > std::numeric_limits<std::size_t>::max() / 4 / h) {
    return hresult_error(HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW), "icon size overflows");
  }
  const std::size_t size = w * h * 4;
  auto pixels = read_bitmap(colour.get(), width, height, size);
  if (!pixels) return pixels.error();

  bool any_alpha = false;
  // Alpha is every fourth byte from index 3: a 32 x 32 icon has 4096 bytes and its last alpha at
  // 4095. All zeros would make the whole image invisible.
  for (std::size_t i = 3; i < size; i += 4) any_alpha = any_alpha || (*pixels)[i] != 0;
  if (!any_alpha) {
    // An icon without alpha: the mask says where it is opaque (black in the mask).
    auto mask_pixels = read_bitmap(mask.get(), width, height, size);
    if (!mask_pixels) return mask_pixels.error();
    // Mask pixels come back black or white, so the blue byte alone decides: 0 gives alpha 255, 255
    // gives alpha 0.
    for (std::size_t i = 0; i < size; i += 4) (*pixels)[i + 3] = (*mask_pixels)[i] == 0 ? 255 : 0;
  }
  for (std::size_t i = 0; i < size; i += 4) std::swap((*pixels)[i], (*pixels)[i + 2]);  // BGRA -> RGBA
  return Image{std::move(pixels).value(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

std::optional<Image> default_window_icon(HMODULE module, IconSize metrics, WORD resource) {
  const IconSize size = window_icon_size(metrics);
  auto icon = load_icon_resource(module, resource, size.width, size.height);
  if (!icon) return std::nullopt;
  return std::move(icon).value();
}

}  // namespace virel::win32
