#pragma once
// Pictures made in memory and the colours a picture should show on screen.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/block.h"
#include "picture/picture.h"

namespace pv::shell::testing {

// A 24-bit picture whose pixel at (x, y from the top) is red x+y, green y,
// blue x, each modulo 256; held as if it had been loaded.
inline void make_picture(int32_t width, int32_t height) {
  Picture& p = current_picture();
  FreeAllocated(p);
  p.image_width = width;
  p.bmWidth = padded_width(width);
  p.bmHeight = height;
  p.hDibInfo = allocate_block(sizeof(BITMAPINFO), Fill::Zero);
  p.pDibInfo = reinterpret_cast<BITMAPINFO*>(p.hDibInfo.data());
  BITMAPINFOHEADER& h = p.pDibInfo->bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = p.bmWidth;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biSizeImage = static_cast<uint32_t>(3 * p.bmWidth * height);
  p.hpixels = allocate_block(h.biSizeImage, Fill::Zero);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = p.row(y);
    for (int32_t x = 0; x < p.bmWidth; ++x) {
      row[3 * x] = static_cast<uint8_t>(x);
      row[3 * x + 1] = static_cast<uint8_t>(y);
      row[3 * x + 2] = static_cast<uint8_t>(x + y);
    }
  }
  p.image_loaded = 1;
}

// 0x00RRGGBB of the picture at (x, y from the top).
inline uint32_t picture_color(int32_t x, int32_t y) {
  const Picture& p = current_picture();
  const uint8_t* row = p.row(y);
  if (p.is_8bit()) {
    const RGBQUAD& q = p.pDibInfo->bmiColors[row[x]];
    return (uint32_t{q.rgbRed} << 16) | (uint32_t{q.rgbGreen} << 8) | q.rgbBlue;
  }
  const uint8_t* bgr = row + 3 * x;
  return (uint32_t{bgr[2]} << 16) | (uint32_t{bgr[1]} << 8) | bgr[0];
}

// An uncompressed 24-bit Targa file, rows bottom-up, of colour bands.
inline void write_targa(const std::filesystem::path& path, int width, int height) {
  std::vector<uint8_t> bytes = {0,
                                0,
                                2,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,  // type 2, no colour map
                                static_cast<uint8_t>(width),
                                static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height),
                                static_cast<uint8_t>(height >> 8),
                                24,
                                0};
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width; ++x) {
      bytes.push_back(static_cast<uint8_t>(x * 255 / width));                // blue
      bytes.push_back(static_cast<uint8_t>(row * 255 / height));             // green
      bytes.push_back(static_cast<uint8_t>((x / 16 + row / 16) % 2 * 200));  // red
    }
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace pv::shell::testing
