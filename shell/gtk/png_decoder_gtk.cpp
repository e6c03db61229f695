#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "gtk/png_decoder_gtk.h"
#include "gtk/gobject_ptr.h"

namespace virel::gtk {
namespace {

// RGBA rows, top to bottom, from an 8-bit RGB pixbuf with or without alpha.
Result<Image> copy_pixels(const GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool has_alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      channels != (has_alpha ? 4 : 3) || width < 1 || height < 1) {
    return Error{"PNG image decoded to an unexpected pixel layout"};
  }
  const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);

  Image image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.rgba.resize(std::size_t{image.width} * image.height * 4);
  for (std::size_t row = 0; row < image.height; ++row) {
    // Only width x channels bytes of a row are read: the last row of a pixbuf may be shorter than
    // the stride.
    const guint8* in = pixels + row * stride;
    std::uint8_t* out = image.rgba.data() + row * image.width * 4;
    if (has_alpha) {
      std::memcpy(out, in, std::size_t{image.width} * 4);
      continue;
    }
    for (std::size_t x = 0; x < image.width; ++x, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 255;  // a PNG without an alpha channel is opaque
    }
  }
  return image;
}

}  // namespace

Result<Image> decode_png(std::span<const std::uint8_t> png) {
  if (png.empty()) return Error{"PNG image is empty"};
  GErrorPtr error;
  GObjectPtr<GdkPixbufLoader> loader{gdk_pixbuf_loader_new_with_type("png", error.out())};
  if (!loader) return Error{std::string("PNG decoder is not available: ") + error.message()};
  const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), error.out());
  // A loader must be closed even after a failed write; the first error is the one worth reporting.
  GErrorPtr close_error;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? error.out() : close_error.out());
  if (!written || !closed) return Error{std::string("PNG image could not be decoded: ") + error.message()};
  const GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (pixbuf == nullptr) return Error{"PNG image could not be decoded: it holds no image"};
  return copy_pixels(pixbuf);
}

}  // namespace virel::gtk

namespace virel::gtk {
namespace {

// What the size an image declares decides: the loader is told to give up before it allocates the
// pixels of an image that is refused.
struct SizeVerdict {
  const ImageSizeCheck& admit;
  std::optional<Error> refused;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* verdict = static_cast<SizeVerdict*>(data);
  if (verdict->refused) return;
  if (width <= 0 || height <= 0 || !image_size_allowed(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
    verdict->refused = Error{kImageTooLarge};
  } else if (verdict->admit) {
    if (Result<void> admitted = verdict->admit(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        !admitted) {
      verdict->refused = admitted.error();
    }
  }
  // A wanted size of 0 x 0 makes the loader give up before it allocates the declared one.
  if (verdict->refused) gdk_pixbuf_loader_set_size(loader, 0, 0);
}

}  // namespace

Result<Image> decode_image(std::span<const std::uint8_t> bytes, const ImageSizeCheck& admit) {
  if (bytes.empty()) return Error{"the image is empty"};
  GErrorPtr error;
  GObjectPtr<GdkPixbufLoader> loader{gdk_pixbuf_loader_new()};
  SizeVerdict verdict{admit, std::nullopt};
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(&on_size_prepared), &verdict);
  // Written in pieces, so that the rest of an image is not fed once its header declared a size
  // that is refused.
  bool written = true;
  for (std::size_t at = 0; written && !verdict.refused && at < bytes.size(); at += 4096) {
    written = gdk_pixbuf_loader_write(loader.get(), bytes.data() + at, std::min<std::size_t>(4096, bytes.size() - at),
                                      error.out());
  }
  GErrorPtr close_error;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? error.out() : close_error.out());
  if (verdict.refused) return *verdict.refused;
  if (!written || !closed) return Error{std::string("the image could not be decoded: ") + error.message()};
  const GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr) return Error{"the image could not be decoded: it holds no image"};
  return copy_pixels(pixbuf);
}

}  // namespace virel::gtk
