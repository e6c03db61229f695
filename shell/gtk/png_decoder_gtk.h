// PNG decoding through gdk-pixbuf, for the entries of the application icon. It needs gdk-pixbuf
// alone (no GTK, no engine) and is safe on any thread, so it runs on the context-builder thread
// before the toolkit starts.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/result.h"
#include "core/icon/image.h"

namespace virel::gtk {

// https://www.w3.org/TR/png-3/ (decoded by gdk-pixbuf's built-in PNG loader)
Result<Image> decode_png(std::span<const std::uint8_t> png);

// Any format gdk-pixbuf reads (PNG, JPEG, ICO, GIF, BMP, ...), its first frame; images larger than
// 16384 pixels on a side or 16777216 pixels in all, and those `admit` refuses, are refused before
// their pixels are allocated.
Result<Image> decode_image(std::span<const std::uint8_t> bytes, const ImageSizeCheck& admit = {});

}  // namespace virel::gtk
