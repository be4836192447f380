#include "platform/win32/icons.h"

#include <cstring>
#include <vector>

namespace qv::platform::win32 {
namespace {

// Rows are read and written top row first: a negative height asks for top-down rows.
BITMAPINFOHEADER top_down_header(std::uint32_t width, std::uint32_t height, WORD bits) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = static_cast<LONG>(width);
  header.biHeight = -static_cast<LONG>(height);
  header.biPlanes = 1;
  header.biBitCount = bits;
  header.biCompression = BI_RGB;
  return header;
}

std::size_t mask_stride(std::uint32_t width) {
  return (std::size_t{width} + 31) / 32 * 4;
}

}  // namespace

std::optional<RgbaImage> icon_pixels(HICON icon) {
  ICONINFO info{};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return std::nullopt;
  const BitmapHandle colour(info.hbmColor);
  const BitmapHandle mask(info.hbmMask);
  if (!colour || !mask) return std::nullopt;  // a monochrome icon has no colour bitmap

  BITMAP shape{};
  if (GetObjectW(colour.get(), sizeof(shape), &shape) != sizeof(shape)) return std::nullopt;
  if (shape.bmWidth < 1 || shape.bmHeight < 1) return std::nullopt;
  const auto width = static_cast<std::uint32_t>(shape.bmWidth);
  const auto height = static_cast<std::uint32_t>(shape.bmHeight);

  const ScreenDc dc(GetDC(nullptr));
  if (!dc) return std::nullopt;

  BITMAPINFO colour_info{};
  colour_info.bmiHeader = top_down_header(width, height, 32);
  std::vector<std::uint8_t> bgra(std::size_t{width} * height * 4);
  if (GetDIBits(dc.get(), colour.get(), 0, height, bgra.data(), &colour_info, DIB_RGB_COLORS) !=
      static_cast<int>(height)) {
    return std::nullopt;
  }

  // A 1-bit request needs room for its two-entry colour table.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
  } mask_info{};
  mask_info.header = top_down_header(width, height, 1);
  std::vector<std::uint8_t> mask_bits(mask_stride(width) * height);
  if (GetDIBits(dc.get(), mask.get(), 0, height, mask_bits.data(),
                reinterpret_cast<BITMAPINFO*>(&mask_info),
                DIB_RGB_COLORS) != static_cast<int>(height)) {
    return std::nullopt;
  }

  return icon_to_rgba(
      IconBitmaps{shape.bmWidth, shape.bmHeight, std::span<const std::uint8_t>(bgra), mask_bits});
}

std::optional<RgbaImage> read_icon_resource(HMODULE module, int resource, int reported_width,
                                            int reported_height) {
  if (module == nullptr) return std::nullopt;
  const auto width = static_cast<int>(icon_load_size(reported_width));
  const auto height = static_cast<int>(icon_load_size(reported_height));
  // Not shared: this copy is ours to destroy.
  const IconHandle icon(static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(resource), IMAGE_ICON, width, height, LR_DEFAULTCOLOR)));
  if (!icon) return std::nullopt;
  return icon_pixels(icon.get());
}

IconHandle icon_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                          std::uint32_t height) {
  if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4) return {};

  const ScreenDc dc(GetDC(nullptr));
  if (!dc) return {};
  BITMAPINFO colour_info{};
  colour_info.bmiHeader = top_down_header(width, height, 32);
  void* bits = nullptr;
  BitmapHandle colour(CreateDIBSection(dc.get(), &colour_info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!colour || bits == nullptr) return {};
  auto* bgra = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    bgra[i + 0] = rgba[i + 2];
    bgra[i + 1] = rgba[i + 1];
    bgra[i + 2] = rgba[i + 0];
    bgra[i + 3] = rgba[i + 3];
  }
  GdiFlush();

  // CreateBitmap wants 1-bit rows padded to 16 bits; a set bit is transparent.
  const std::size_t stride = (std::size_t{width} + 15) / 16 * 2;
  std::vector<std::uint8_t> mask_bits(stride * height, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      if (rgba[(std::size_t{y} * width + x) * 4 + 3] == 0) {
        mask_bits[y * stride + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
      }
    }
  }
  BitmapHandle mask(
      CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, mask_bits.data()));
  if (!mask) return {};

  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour.get();
  info.hbmMask = mask.get();
  // The icon gets copies of both bitmaps; ours go with their owners.
  return IconHandle(CreateIconIndirect(&info));
}

}  // namespace qv::platform::win32
