#include "formats/targa/targa_writer.h"

#include <algorithm>
#include <cstdio>

#include "jpeghost/errors.h"

namespace pv {
namespace {

constexpr const char* kBadColorSpace = "Targa output must be grayscale or RGB";
constexpr const char* kTooManyColors = "Too many colors for Targa output";
constexpr const char* kHeaderWriteError = "Could not write Targa header";
constexpr const char* kWriteError = "Output file write error";

constexpr size_t kHeaderSize = 18;
constexpr int kMaxMapEntries = 256;
constexpr int32_t kChunkPixels = 1024;  // pixels assembled at a time before a write

constexpr uint8_t kColorMapped = 1;
constexpr uint8_t kTrueColor = 2;
constexpr uint8_t kGrey = 3;
constexpr uint8_t kTopRowFirst = 0x20;

void put_le16(uint8_t* p, int32_t value) {
  p[0] = static_cast<uint8_t>(value & 0xFF);
  p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void write_header(decompress_info_ptr cinfo, int num_colors) {
  uint8_t header[kHeaderSize] = {};
  if (num_colors > 0) {
    header[1] = 1;  // colour map present
    put_le16(header + 5, num_colors);
    header[7] = 24;  // map entry bits
  }
  if (cinfo->out_color_space == CS_GRAYSCALE) {
    header[2] = kGrey;
    header[16] = 8;
  } else if (num_colors > 0) {
    header[2] = kColorMapped;
    header[16] = 8;
  } else {
    header[2] = kTrueColor;
    header[16] = 24;
  }
  put_le16(header + 12, cinfo->image_width);
  put_le16(header + 14, cinfo->image_height);
  header[17] = kTopRowFirst;
  if (std::fwrite(header, 1, kHeaderSize, cinfo->output_file) != kHeaderSize) {
    raise_error(cinfo->emethods, kHeaderWriteError);
  }
}

void output_init(decompress_info_ptr cinfo) {
  if (cinfo->out_color_space == CS_GRAYSCALE) {
    write_header(cinfo, 0);
    return;
  }
  if (cinfo->out_color_space != CS_RGB) raise_error(cinfo->emethods, kBadColorSpace);
  // Quantized output gets its header with the colour map.
  if (cinfo->quantize_colors == 0) write_header(cinfo, 0);
}

// Indexes of a quantized grey run become the grey levels they stand for.
void put_demapped_rows(decompress_info_ptr cinfo, int16_t num_rows, JSAMPIMAGE pixel_data) {
  const int32_t width = cinfo->image_width;
  const JSAMPLE* levels = cinfo->colormap[0];
  uint8_t out[kChunkPixels];
  for (int r = 0; r < num_rows; ++r) {
    const JSAMPLE* row = pixel_data[0][r];
    for (int32_t start = 0; start < width; start += kChunkPixels) {
      const int32_t count = std::min(kChunkPixels, width - start);
      for (int32_t x = 0; x < count; ++x)
        out[x] = levels[row[start + x]];
      std::fwrite(out, 1, static_cast<size_t>(count), cinfo->output_file);
    }
  }
}

void put_color_map(decompress_info_ptr cinfo, int16_t num_colors, JSAMPARRAY colormap) {
  if (cinfo->out_color_space == CS_GRAYSCALE) {
    cinfo->methods->put_pixel_rows = put_demapped_rows;
    return;
  }
  if (num_colors > kMaxMapEntries) raise_error(cinfo->emethods, kTooManyColors);
  write_header(cinfo, num_colors);
  for (int i = 0; i < num_colors; ++i) {
    const uint8_t entry[3] = {colormap[2][i], colormap[1][i], colormap[0][i]};
    std::fwrite(entry, 1, 3, cinfo->output_file);
  }
}

void put_pixel_rows(decompress_info_ptr cinfo, int16_t num_rows, JSAMPIMAGE pixel_data) {
  const int32_t width = cinfo->image_width;
  FILE* file = cinfo->output_file;
  if (cinfo->final_out_comps == 1) {
    for (int r = 0; r < num_rows; ++r)
      std::fwrite(pixel_data[0][r], 1, static_cast<size_t>(width), file);
    return;
  }
  uint8_t out[kChunkPixels * 3];
  for (int r = 0; r < num_rows; ++r) {
    const JSAMPLE* red = pixel_data[0][r];
    const JSAMPLE* green = pixel_data[1][r];
    const JSAMPLE* blue = pixel_data[2][r];
    for (int32_t start = 0; start < width; start += kChunkPixels) {
      const int32_t count = std::min(kChunkPixels, width - start);
      uint8_t* p = out;
      for (int32_t x = start; x < start + count; ++x, p += 3) {
        p[0] = blue[x];
        p[1] = green[x];
        p[2] = red[x];
      }
      std::fwrite(out, 1, static_cast<size_t>(count) * 3, file);
    }
  }
}

void output_term(decompress_info_ptr cinfo) {
  if (std::fflush(cinfo->output_file) != 0 || std::ferror(cinfo->output_file) != 0) {
    raise_error(cinfo->emethods, kWriteError);
  }
}

}  // namespace

void jselwtarga(decompress_info_ptr cinfo) {
  cinfo->methods->output_init = output_init;
  cinfo->methods->put_color_map = put_color_map;
  cinfo->methods->put_pixel_rows = put_pixel_rows;
  cinfo->methods->output_term = output_term;
}

}  // namespace pv
