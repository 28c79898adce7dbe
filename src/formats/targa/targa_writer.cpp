/*
 * Installs four hooks that write an uncompressed, top-down Targa file. output_init checks the
 * colour space and writes the header at once for grey or unquantized RGB output. For quantized RGB
 * it waits for put_color_map, which writes the header with the map length and then the map itself.
 * For quantized grey, put_color_map instead swaps in put_demapped_rows, so indexes are written as
 * grey levels. Rows go out in blue, green, red order, built in chunks of up to 1024 pixels, and
 * output_term flushes the file and reports any write error.
 */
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

constexpr int kMaxMapEntries = 256;
constexpr int32_t kChunkPixels = 1024;  // pixels assembled at a time before a write

constexpr uint8_t kColorMapped = 1;
constexpr uint8_t kTrueColor = 2;
constexpr uint8_t kGrey = 3;
// Descriptor bit 0x20 marks the first stored row as the top one, so rows can be written in the
// order they arrive.
constexpr uint8_t kTopRowFirst = 0x20;

// A 16-bit field, low byte first.
struct Le16 {
  uint8_t low = 0;
  uint8_t high = 0;

  // Example: set(640) stores low 0x80 and high 0x02.
  void set(int32_t value) {
    low = static_cast<uint8_t>(value & 0xFF);
    high = static_cast<uint8_t>((value >> 8) & 0xFF);
  }
};

// The file header; no image identification field follows it.
struct TargaHeader {
  uint8_t id_length = 0;
  uint8_t color_map_type = 0;  // 1: a colour map follows the header
  uint8_t image_type = 0;
  Le16 map_first_entry;
  Le16 map_length;
  uint8_t map_entry_bits = 0;
  Le16 x_origin;
  Le16 y_origin;
  Le16 width;
  Le16 height;
  uint8_t pixel_bits = 0;
  uint8_t descriptor = 0;
};
// The header goes out in a single fwrite, so it must be exactly 18 bytes with no padding; every
// member is a byte or a pair of bytes.
static_assert(sizeof(TargaHeader) == 18);

void write_header(decompress_info_ptr cinfo, int num_colors) {
  TargaHeader header;
  // A colour map is declared only for a positive count, with 24-bit entries.
  if (num_colors > 0) {
    header.color_map_type = 1;
    header.map_length.set(num_colors);
    header.map_entry_bits = 24;
  }
  if (cinfo->out_color_space == CS_GRAYSCALE) {
    header.image_type = kGrey;
    header.pixel_bits = 8;
  } else if (num_colors > 0) {
    header.image_type = kColorMapped;
    header.pixel_bits = 8;
  } else {
    header.image_type = kTrueColor;
    header.pixel_bits = 24;
  }
  header.width.set(cinfo->image_width);
  header.height.set(cinfo->image_height);
  header.descriptor = kTopRowFirst;
  // One 18-byte record is written, so any count but 1 means the header is incomplete.
  if (std::fwrite(&header, sizeof header, 1, cinfo->output_file) != 1) {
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
  // A grey map has a single component, and each index is looked up in it.
  const JSAMPLE* levels = cinfo->colormap[0];
  uint8_t out[kChunkPixels];
  for (int r = 0; r < num_rows; ++r) {
    const JSAMPLE* row = pixel_data[0][r];
    for (int32_t start = 0; start < width; start += kChunkPixels) {
      const int32_t count = std::min(kChunkPixels, width - start);
      for (int32_t x = 0; x < count; ++x)
        out[x] = levels[row[start + x]];
      // Write results are not checked here; output_term catches them through the stream's error
      // flag.
      std::fwrite(out, 1, static_cast<size_t>(count), cinfo->output_file);
    }
  }
}

void put_color_map(decompress_info_ptr cinfo, int16_t num_colors, JSAMPARRAY colormap) {
  if (cinfo->out_color_space == CS_GRAYSCALE) {
    cinfo->methods->put_pixel_rows = put_demapped_rows;
    return;
  }
  // Pixels are 8-bit indexes, so a map can address at most 256 entries.
  if (num_colors > kMaxMapEntries) raise_error(cinfo->emethods, kTooManyColors);
  write_header(cinfo, num_colors);
  for (int i = 0; i < num_colors; ++i) {
    // Map entries are stored blue, green, red, the reverse of the component order.
    const uint8_t entry[3] = {colormap[2][i], colormap[1][i], colormap[0][i]};
    std::fwrite(entry, 1, 3, cinfo->output_file);
  }
}

void put_pixel_rows(decompress_info_ptr cinfo, int16_t num_rows, JSAMPIMAGE pixel_data) {
  const int32_t width = cinfo->image_width;
  FILE* file = cinfo->output_file;
  // A single component (grey or index data) already matches the file's byte layout and is written
  // unchanged.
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
      // Example: a width of 2500 gives chunks of 1024, 1024 and 452 pixels.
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
  // Flushing first pushes buffered bytes out, so ferror also reports failures from earlier
  // unchecked writes.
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
