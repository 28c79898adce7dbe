#include "formats/bmp/bmp_writer.h"

#include <unistd.h>

#include "core/file_ptr.h"
#include "core/host.h"
#include "picture/picture.h"

namespace pv {
namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kWindowsTableBytes = 256 * 4;
// The OS/2 variant keeps the 40-byte header and shortens only the colour
// entries, so its pixels start at 822, which stored files depend on.
constexpr uint32_t kOs2TableBytes = 256 * 3;

void putw16(uint16_t w, FILE* stream) {
  std::fputc(w & 0xff, stream);
  std::fputc(w >> 8, stream);
}

void write_info_header(const BITMAPINFOHEADER& h, FILE* stream) {
  putdw(h.biSize, stream);
  putdw(static_cast<uint32_t>(h.biWidth), stream);
  putdw(static_cast<uint32_t>(h.biHeight), stream);
  putw16(h.biPlanes, stream);
  putw16(h.biBitCount, stream);
  putdw(h.biCompression, stream);
  putdw(h.biSizeImage, stream);
  putdw(static_cast<uint32_t>(h.biXPelsPerMeter), stream);
  putdw(static_cast<uint32_t>(h.biYPelsPerMeter), stream);
  putdw(h.biClrUsed, stream);
  putdw(h.biClrImportant, stream);
}

void write_color_table(const BITMAPINFOHEADER& h, bool os2, FILE* stream) {
  const RGBQUAD* table = color_table(&h);
  for (int k = 0; k < kColorTableEntries; ++k) {
    std::fputc(table[k].rgbBlue, stream);
    std::fputc(table[k].rgbGreen, stream);
    std::fputc(table[k].rgbRed, stream);
    if (!os2) std::fputc(0, stream);
  }
}

}  // namespace

void putdw(uint32_t dw, FILE* stream) {
  putw16(static_cast<uint16_t>(dw & 0xffff), stream);
  putw16(static_cast<uint16_t>(dw >> 16), stream);
}

bool save2bmp(const Picture& picture, int hFile2, int16_t os2) {
  BusyCursor busy;
  const BITMAPINFOHEADER& header = picture.pDibInfo->bmiHeader;
  uint32_t pixel_offset = kFileHeaderBytes + header.biSize;
  if (header.biBitCount == 8) pixel_offset += os2 != 0 ? kOs2TableBytes : kWindowsTableBytes;

  FILE* stream = fdopen(hFile2, "wb");
  if (stream == nullptr) {
    close(hFile2);
    host().message_box(kUnableToWrite, "", BoxIcon::Information);
    return false;
  }
  std::fprintf(stream, "%c%c", 'B', 'M');
  putdw(pixel_offset + header.biSizeImage, stream);
  putw16(0, stream);
  putw16(0, stream);
  putdw(pixel_offset, stream);
  write_info_header(header, stream);
  if (header.biBitCount == 8) write_color_table(header, os2 != 0, stream);

  // A full disk shows up on a write or only when the buffer is flushed at
  // close; either way the user is told the file is incomplete.
  const size_t written = std::fwrite(picture.hpixels.data(), 1, header.biSizeImage, stream);
  const bool flushed = std::fflush(stream) == 0;
  const bool closed = close_stream(stream);
  const bool ok = written == header.biSizeImage && flushed && closed;
  if (!ok) host().message_box(kUnableToWrite, "", BoxIcon::Information);
  return ok;
}

}  // namespace pv
