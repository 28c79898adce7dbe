#include "formats/targa/targa_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/file_ptr.h"
#include "jpeghost/errors.h"
#include "jpeghost/memory.h"

namespace pv {
namespace {

constexpr const char* kUnexpectedEof = "Unexpected end of file";
constexpr const char* kBadTarga = "Invalid or unsupported Targa file";
constexpr const char* kPrematureEof = "Premature EOF in Targa file";
constexpr const char* kColormapTooLarge = "Colormap too large";
constexpr const char* kBadColormapFormat = "Unsupported Targa colormap format";

constexpr size_t kHeaderSize = 18;
constexpr int kMaxMapEntries = 256;
constexpr int kMapEntryBits = 24;
constexpr int kMaxPixelSize = 4;
constexpr int32_t kChunkPixels = 1024;
constexpr int32_t kMaxPacketPixels = 128;
// A plain file cut to less than this part of its pixel data is refused.
constexpr int64_t kLeastPartPresent = 2;
// Run-length packets are a few bytes each: they are taken from a block of
// our own rather than through the stream byte by byte.
constexpr size_t kInputBlock = 64 * 1024;

// A file cut short inside its pixels still opens: the missing part shows as
// 255 samples, which users of truncated files have come to expect.
constexpr uint8_t kMissingByte = 255;

constexpr JSAMPLE c5to8bits[32] = {
    0,   8,   16,  24,  32,  41,  49,  57,  65,  74,  82,  90,  98,  106, 115, 123,
    131, 139, 148, 156, 164, 172, 180, 189, 197, 205, 213, 222, 230, 238, 246, 255,
};

using PixelFetcher = void (*)(compress_info_ptr cinfo, uint8_t* out, int32_t count);
using RowBuilder = void (*)(compress_info_ptr cinfo, JSAMPARRAY pixel_row);

struct TargaReaderState {
  int pixel_size = 0;
  PixelFetcher read_pixel = nullptr;
  uint8_t tga_pixel[kMaxPixelSize] = {};
  int32_t block_count = 0;
  int32_t dup_pixel_count = 0;
  RowBuilder get_pixel_row = nullptr;
  JSAMPARRAY colormap = nullptr;
  big_sarray_ptr whole_image = nullptr;
  int32_t current_row = 0;
  uint8_t chunk[kChunkPixels * kMaxPixelSize] = {};
  bool warned_eof = false;
  uint8_t input[kInputBlock] = {};
  size_t input_pos = 0;
  size_t input_end = 0;
};

TargaReaderState targa_reader_state;

// Header: 18 bytes, multi-byte fields little-endian.
struct TargaHeader {
  int id_length;
  int map_type;
  int image_type;
  int first_map_entry;
  int map_length;
  int map_entry_size;
  int32_t width;
  int32_t height;
  int pixel_depth;
  int descriptor;
};

int read_le16(const uint8_t* p) {
  return p[0] | p[1] << 8;
}

TargaHeader read_header(compress_info_ptr cinfo) {
  uint8_t b[kHeaderSize];
  if (std::fread(b, 1, kHeaderSize, cinfo->input_file) != kHeaderSize) {
    raise_error(cinfo->emethods, kUnexpectedEof);
  }
  TargaHeader h;
  h.id_length = b[0];
  h.map_type = b[1];
  h.image_type = b[2];
  h.first_map_entry = read_le16(b + 3);
  h.map_length = read_le16(b + 5);
  h.map_entry_size = b[7];
  // The x and y origin (bytes 8 to 11) are not used.
  h.width = read_le16(b + 12);
  h.height = read_le16(b + 14);
  h.pixel_depth = b[16];
  h.descriptor = b[17];
  return h;
}

int read_byte(compress_info_ptr cinfo) {
  const int c = std::getc(cinfo->input_file);
  if (c == EOF) raise_error(cinfo->emethods, kPrematureEof);
  return c;
}

// The user is told once that the picture is incomplete; the load goes on.
void warn_missing_bytes(compress_info_ptr cinfo) {
  if (targa_reader_state.warned_eof) return;
  targa_reader_state.warned_eof = true;
  raise_trace(cinfo->emethods, 0, kPrematureEof);
}

void read_plain_pixels(compress_info_ptr cinfo, uint8_t* out, int32_t count) {
  const size_t wanted =
      static_cast<size_t>(count) * static_cast<size_t>(targa_reader_state.pixel_size);
  const size_t got = std::fread(out, 1, wanted, cinfo->input_file);
  if (got == wanted) return;
  std::memset(out + got, kMissingByte, wanted - got);
  warn_missing_bytes(cinfo);
}

// False at the end of the file.
bool refill_input(FILE* file) {
  TargaReaderState& state = targa_reader_state;
  state.input_end = std::fread(state.input, 1, kInputBlock, file);
  state.input_pos = 0;
  return state.input_end > 0;
}

// Bytes past the end of the file read as 255.
void take_bytes(compress_info_ptr cinfo, uint8_t* out, size_t wanted) {
  TargaReaderState& state = targa_reader_state;
  while (wanted > 0) {
    if (state.input_pos == state.input_end && !refill_input(cinfo->input_file)) {
      std::memset(out, kMissingByte, wanted);
      warn_missing_bytes(cinfo);
      return;
    }
    const size_t n = std::min(wanted, state.input_end - state.input_pos);
    std::memcpy(out, state.input + state.input_pos, n);
    state.input_pos += n;
    out += n;
    wanted -= n;
  }
}

int take_packet_header(compress_info_ptr cinfo) {
  TargaReaderState& state = targa_reader_state;
  if (state.input_pos == state.input_end && !refill_input(cinfo->input_file)) {
    raise_error(cinfo->emethods, kPrematureEof);
  }
  return state.input[state.input_pos++];
}

// Packets run on across row ends, so the counters live between calls: a
// repeat packet's pixel and its count of copies still to deliver, or the
// literal pixels still to read.
template <int Size>
void read_rle_pixels(compress_info_ptr cinfo, uint8_t* out, int32_t count) {
  TargaReaderState& state = targa_reader_state;
  while (count > 0) {
    if (state.dup_pixel_count > 0) {
      const int32_t n = std::min(state.dup_pixel_count, count);
      for (int32_t i = 0; i < n; ++i, out += Size)
        std::memcpy(out, state.tga_pixel, Size);
      state.dup_pixel_count -= n;
      count -= n;
    } else if (state.block_count > 0) {
      const int32_t n = std::min(state.block_count, count);
      take_bytes(cinfo, out, static_cast<size_t>(n) * Size);
      out += static_cast<size_t>(n) * Size;
      std::memcpy(state.tga_pixel, out - Size, Size);
      state.block_count -= n;
      count -= n;
    } else {
      const int packet = take_packet_header(cinfo);
      if ((packet & 0x80) != 0) {
        take_bytes(cinfo, state.tga_pixel, Size);
        state.dup_pixel_count = (packet & 0x7F) + 1;
      } else {
        state.block_count = (packet & 0x7F) + 1;
      }
    }
  }
}

PixelFetcher rle_fetcher(int pixel_size) {
  switch (pixel_size) {
    case 1:
      return read_rle_pixels<1>;
    case 2:
      return read_rle_pixels<2>;
    case 3:
      return read_rle_pixels<3>;
    default:
      return read_rle_pixels<4>;
  }
}

void get_8bit_gray_row(compress_info_ptr cinfo, JSAMPARRAY pixel_row) {
  targa_reader_state.read_pixel(cinfo, pixel_row[0], cinfo->image_width);
}

void get_8bit_row(compress_info_ptr cinfo, JSAMPARRAY pixel_row) {
  const int32_t width = cinfo->image_width;
  JSAMPROW red = pixel_row[0];
  JSAMPROW green = pixel_row[1];
  JSAMPROW blue = pixel_row[2];
  targa_reader_state.read_pixel(cinfo, red, width);
  const JSAMPLE* map_red = targa_reader_state.colormap[0];
  const JSAMPLE* map_green = targa_reader_state.colormap[1];
  const JSAMPLE* map_blue = targa_reader_state.colormap[2];
  for (int32_t x = 0; x < width; ++x) {
    const JSAMPLE index = red[x];
    red[x] = map_red[index];
    green[x] = map_green[index];
    blue[x] = map_blue[index];
  }
}

void get_16bit_row(compress_info_ptr cinfo, JSAMPARRAY pixel_row) {
  const int32_t width = cinfo->image_width;
  for (int32_t start = 0; start < width; start += kChunkPixels) {
    const int32_t count = std::min(kChunkPixels, width - start);
    targa_reader_state.read_pixel(cinfo, targa_reader_state.chunk, count);
    JSAMPROW red = pixel_row[0] + start;
    JSAMPROW green = pixel_row[1] + start;
    JSAMPROW blue = pixel_row[2] + start;
    const uint8_t* p = targa_reader_state.chunk;
    for (int32_t x = 0; x < count; ++x, p += 2) {
      const unsigned v = p[0] | unsigned{p[1]} << 8;
      red[x] = c5to8bits[(v >> 10) & 0x1F];
      green[x] = c5to8bits[(v >> 5) & 0x1F];
      blue[x] = c5to8bits[v & 0x1F];
    }
  }
}

// Three bytes blue, green, red; a fourth byte, when there is one, is skipped.
void get_24bit_row(compress_info_ptr cinfo, JSAMPARRAY pixel_row) {
  const int32_t width = cinfo->image_width;
  const int size = targa_reader_state.pixel_size;
  for (int32_t start = 0; start < width; start += kChunkPixels) {
    const int32_t count = std::min(kChunkPixels, width - start);
    targa_reader_state.read_pixel(cinfo, targa_reader_state.chunk, count);
    JSAMPROW red = pixel_row[0] + start;
    JSAMPROW green = pixel_row[1] + start;
    JSAMPROW blue = pixel_row[2] + start;
    const uint8_t* p = targa_reader_state.chunk;
    for (int32_t x = 0; x < count; ++x, p += size) {
      blue[x] = p[0];
      green[x] = p[1];
      red[x] = p[2];
    }
  }
}

void get_memory_row(compress_info_ptr cinfo, JSAMPARRAY pixel_row) {
  external_methods_ptr e = cinfo->emethods;
  const int32_t unit =
      (cinfo->image_height - targa_reader_state.current_row - 1) * cinfo->input_components;
  JSAMPARRAY source = e->access_big_sarray(e, targa_reader_state.whole_image, unit, false);
  for (int c = 0; c < cinfo->input_components; ++c) {
    std::memcpy(pixel_row[c], source[c], static_cast<size_t>(cinfo->image_width));
  }
  ++targa_reader_state.current_row;
}

// A bottom-up file holds the top row last: read it all on the first call.
void preload_image(compress_info_ptr cinfo, JSAMPARRAY pixel_row) {
  external_methods_ptr e = cinfo->emethods;
  const int32_t height = cinfo->image_height;
  for (int32_t row = 0; row < height; ++row) {
    cinfo->methods->progress_monitor(cinfo, row, height);
    targa_reader_state.get_pixel_row(cinfo,
                                     e->access_big_sarray(e, targa_reader_state.whole_image,
                                                          row * cinfo->input_components, true));
  }
  ++cinfo->completed_passes;
  cinfo->methods->get_input_row = get_memory_row;
  targa_reader_state.current_row = 0;
  get_memory_row(cinfo, pixel_row);
}

// The file's size bounds what it can hold. A plain file must hold at least
// half its pixels (a shorter cut shows its rows, the rest as missing bytes
// do); a run-length file at least the packet headers that cover the image,
// each packet at most 128 pixels, so a header of a few bytes cannot make the
// preload take gigabytes before the file runs out.
void check_file_holds_image(compress_info_ptr cinfo, int32_t width, int32_t height, bool rle) {
  const int64_t left = bytes_left(cinfo->input_file);
  if (left < 0) return;
  const int64_t pixel_size = targa_reader_state.pixel_size;
  int64_t needed = int64_t{width} * height * pixel_size / kLeastPartPresent;
  if (rle) {
    const int64_t packets = (int64_t{width} * height + kMaxPacketPixels - 1) / kMaxPacketPixels;
    needed = packets == 0 ? 0 : (packets - 1) * (1 + pixel_size) + 1;
  }
  if (left < needed) raise_error(cinfo->emethods, kPrematureEof);
}

void skip_id_field(compress_info_ptr cinfo, int length) {
  for (int i = 0; i < length; ++i)
    read_byte(cinfo);
}

// The map always has 256 entries, zero past the file's own: an index with no
// entry in the file shows black and never reads outside the map.
JSAMPARRAY allocate_colormap(external_methods_ptr e) {
  return e->alloc_small_sarray(e, kMaxMapEntries, 3);
}

void read_colormap(compress_info_ptr cinfo, const TargaHeader& h) {
  external_methods_ptr e = cinfo->emethods;
  if (h.map_length > kMaxMapEntries || h.first_map_entry != 0) raise_error(e, kColormapTooLarge);
  if (h.map_entry_size != kMapEntryBits) raise_error(e, kBadColormapFormat);
  targa_reader_state.colormap = allocate_colormap(e);
  for (int i = 0; i < h.map_length; ++i) {
    targa_reader_state.colormap[2][i] = static_cast<JSAMPLE>(read_byte(cinfo));
    targa_reader_state.colormap[1][i] = static_cast<JSAMPLE>(read_byte(cinfo));
    targa_reader_state.colormap[0][i] = static_cast<JSAMPLE>(read_byte(cinfo));
  }
}

void input_init(compress_info_ptr cinfo) {
  external_methods_ptr e = cinfo->emethods;
  const TargaHeader h = read_header(cinfo);

  const int depth = h.pixel_depth == 15 ? 16 : h.pixel_depth;
  targa_reader_state.pixel_size = depth / 8;
  const bool bottom_up = (h.descriptor & 0x20) == 0;
  const bool interleaved = (h.descriptor & 0xC0) != 0;
  if (h.map_type > 1 || targa_reader_state.pixel_size < 1 ||
      targa_reader_state.pixel_size > kMaxPixelSize || depth % 8 != 0 || interleaved) {
    raise_error(e, kBadTarga);
  }
  if (h.width == 0 || h.height == 0) raise_error(e, kEmptyImage, {h.width, h.height});

  int image_type = h.image_type;
  if (image_type > 8) {
    targa_reader_state.read_pixel = rle_fetcher(targa_reader_state.pixel_size);
    targa_reader_state.block_count = 0;
    targa_reader_state.dup_pixel_count = 0;
    image_type -= 8;
  } else {
    targa_reader_state.read_pixel = read_plain_pixels;
  }

  int16_t components = 3;
  COLOR_SPACE color_space = CS_RGB;
  switch (image_type) {
    case 1:
      if (targa_reader_state.pixel_size != 1 || h.map_type != 1) raise_error(e, kBadTarga);
      targa_reader_state.get_pixel_row = get_8bit_row;
      break;
    case 2:
      if (targa_reader_state.pixel_size == 1) raise_error(e, kBadTarga);
      targa_reader_state.get_pixel_row =
          targa_reader_state.pixel_size == 2 ? get_16bit_row : get_24bit_row;
      break;
    case 3:
      components = 1;
      color_space = CS_GRAYSCALE;
      if (targa_reader_state.pixel_size != 1) raise_error(e, kBadTarga);
      targa_reader_state.get_pixel_row = get_8bit_gray_row;
      break;
    default:
      raise_error(e, kBadTarga);
  }

  if (bottom_up) {
    targa_reader_state.whole_image =
        e->request_big_sarray(e, h.width, h.height * components, components);
    cinfo->methods->get_input_row = preload_image;
    ++cinfo->total_passes;
  } else {
    cinfo->methods->get_input_row = targa_reader_state.get_pixel_row;
  }

  skip_id_field(cinfo, h.id_length);
  if (h.map_length != 0) {
    read_colormap(cinfo, h);
  } else if (h.map_type == 1) {
    raise_error(e, kBadTarga);
  }
  check_file_holds_image(cinfo, h.width, h.height, h.image_type > 8);

  cinfo->input_components = components;
  cinfo->in_color_space = color_space;
  cinfo->image_width = h.width;
  cinfo->image_height = h.height;
  cinfo->data_precision = 8;
}

void input_term(compress_info_ptr /*cinfo*/) {}

}  // namespace

void jselrtarga(compress_info_ptr cinfo) {
  targa_reader_state = TargaReaderState{};
  reset_at_run_end([] { targa_reader_state = TargaReaderState{}; });
  cinfo->methods->input_init = input_init;
  cinfo->methods->input_term = input_term;
}

}  // namespace pv
