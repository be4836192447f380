/*
 * Turns PNG data into tightly packed RGBA pictures, turns such pictures into GdkPixbufs, and draws
 * an overlay over an icon. The rows of an RgbaImage follow each other without padding, which
 * decode_png ensures and to_pixbuf relies on. Both functions that start from raw pixels share one
 * helper, which copies them.
 */
#include "platform/gtk/icons.h"

#include <algorithm>
#include <cstring>

namespace qv::platform::gtk {
namespace {

constexpr int kBytesPerPixel = 4;
constexpr int kBitsPerSample = 8;

// g_bytes_new copies the pixels, so the caller's buffer may go away after the call. The pixbuf
// holds its own reference to the bytes, so ours is dropped here.
GObjectPtr<GdkPixbuf> pixbuf_from_rgba(const std::uint8_t* pixels, int width, int height) {
  GBytes* bytes =
      g_bytes_new(pixels, static_cast<gsize>(width) * static_cast<gsize>(height) * kBytesPerPixel);
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(
      bytes, GDK_COLORSPACE_RGB, TRUE, kBitsPerSample, width, height, width * kBytesPerPixel));
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

std::optional<RgbaImage> decode_png(std::span<const unsigned char> png) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return std::nullopt;
  const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
  // Closed even after a failed write, as a loader must be before its release; a truncated PNG may
  // only show here.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  // Borrowed from the loader, which must therefore live until the copy with alpha is made.
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!written || !closed || decoded == nullptr) return std::nullopt;

  // Always four samples per pixel, whatever the PNG's own format.
  GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba.get()) != kBitsPerSample) return std::nullopt;
  const int width = gdk_pixbuf_get_width(rgba.get());
  const int height = gdk_pixbuf_get_height(rgba.get());
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba.get()));
  const auto row_bytes = static_cast<std::size_t>(width) * kBytesPerPixel;
  const guint8* source = gdk_pixbuf_read_pixels(rgba.get());

  RgbaImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.pixels.resize(row_bytes * static_cast<std::size_t>(height));
  // Rows are copied one by one because a pixbuf may pad them: at width 3 a row holds 12 bytes, but
  // the stride can be larger.
  for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
    std::memcpy(image.pixels.data() + row * row_bytes, source + row * stride, row_bytes);
  }
  return image;
}

GObjectPtr<GdkPixbuf> to_pixbuf(const RgbaImage& image) {
  // The size must match exactly, or the pixbuf would read past the pixels: 16 by 16 needs 1024
  // bytes.
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != std::size_t{image.width} * image.height * kBytesPerPixel) {
    return nullptr;
  }
  return pixbuf_from_rgba(image.pixels.data(), static_cast<int>(image.width),
                          static_cast<int>(image.height));
}

GObjectPtr<GdkPixbuf> icon_with_overlay(GdkPixbuf* icon, const OverlayImage& overlay) {
  GObjectPtr<GdkPixbuf> overlay_pixbuf =
      pixbuf_from_rgba(overlay.data(), kOverlayImageSize, kOverlayImageSize);
  if (icon == nullptr) return overlay_pixbuf;

  GObjectPtr<GdkPixbuf> composed(gdk_pixbuf_copy(icon));
  const int width = gdk_pixbuf_get_width(composed.get());
  const int height = gdk_pixbuf_get_height(composed.get());
  // Half the shorter side, but at least one pixel: a 64 by 48 icon gets a 24-pixel overlay at (40,
  // 24).
  const int side = std::max(1, std::min(width, height) / 2);
  const int x = width - side;
  const int y = height - side;
  const double scale = static_cast<double>(side) / kOverlayImageSize;
  // Nearest-neighbour keeps the pixel font's edges sharp at whole-number scales.
  gdk_pixbuf_composite(overlay_pixbuf.get(), composed.get(), x, y, side, side, x, y, scale, scale,
                       GDK_INTERP_NEAREST, 255);
  return composed;
}

}  // namespace qv::platform::gtk
