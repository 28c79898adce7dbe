/*
 * Writes GIF87a files of LZW-compressed colour indexes in two ways: as a decompressor output
 * module installed by jselwgif, or straight from a Picture through save2gif. Both paths set up the
 * shared GifEncoderState through output_init2. emit_header then writes the screen descriptor,
 * colour table and image descriptor and starts the coder; rows pass through compress_bytes; and
 * output_term emits the last codes and the trailer. The header, and so the coder's start, must
 * come before any pixel row. Codes are packed least significant bit first into sub-blocks of up to
 * 255 bytes.
 */
#include "formats/gif/gif_writer.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/file_ptr.h"
#include "core/host.h"
#include "jpeghost/errors.h"
#include "jpeghost/memory.h"
#include "jpeghost/run.h"
#include "picture/picture.h"

namespace pv {
namespace {

constexpr const char* kBadColorSpace = "GIF output must be grayscale or RGB";
constexpr const char* kConfused = "GIF output got confused";
constexpr const char* kTooManyColors = "GIF can only handle 256 colors";
constexpr const char* kWriteError = "Output file write error";

constexpr int kMaxBits = 12;
constexpr int kMaxCodes = 1 << kMaxBits;  // 4096
constexpr int kHashSize = 5003;           // a prime somewhat above 4096
constexpr int kMaxPacket = 255;

// n_bits is the current code width, maxcode the largest code at that width and free_code the next
// table code. The hash arrays map a prefix code plus a suffix byte to its code, and a hash_code of
// 0 marks an empty slot. waiting_code is the code of the string matched so far. cur_accum holds
// the cur_bits bits not yet written, and packetbuf[0] is kept free for the length byte.
struct GifEncoderState {
  decompress_info_ptr dcinfo = nullptr;
  int16_t n_bits = 0;
  int16_t maxcode = 0;
  int16_t init_bits = 0;
  int16_t ClearCode = 0;
  int16_t EOFCode = 0;
  int16_t free_code = 0;
  int16_t* hash_code = nullptr;
  int16_t* hash_prefix = nullptr;
  uint8_t* hash_suffix = nullptr;
  int16_t waiting_code = 0;
  bool first_byte = true;
  uint32_t cur_accum = 0;
  int16_t cur_bits = 0;
  uint8_t packetbuf[kMaxPacket + 1] = {};
  int16_t bytesinpkt = 0;
};

// The run's state. The methods are called without it: each takes it here
// and hands it to the steps it calls.
GifEncoderState gif_encoder_state;

FILE* out_file(const GifEncoderState& state) {
  return state.dcinfo->output_file;
}

// Writes the length byte and the data bytes as one sub-block; an empty packet writes nothing.
void flush_packet(GifEncoderState& state) {
  if (state.bytesinpkt <= 0) return;
  state.packetbuf[0] = static_cast<uint8_t>(state.bytesinpkt);
  const auto length = static_cast<size_t>(state.bytesinpkt + 1);
  if (std::fwrite(state.packetbuf, 1, length, out_file(state)) != length) {
    raise_error(state.dcinfo->emethods, kWriteError);
  }
  state.bytesinpkt = 0;
}

void append_byte(GifEncoderState& state, uint8_t byte) {
  state.packetbuf[++state.bytesinpkt] = byte;
  if (state.bytesinpkt >= kMaxPacket) flush_packet(state);
}

void output(GifEncoderState& state, int code) {
  // Fewer than 8 bits are pending before each call, so adding a code of up to 12 bits needs at
  // most 19 bits of cur_accum.
  state.cur_accum |= static_cast<uint32_t>(code) << state.cur_bits;
  state.cur_bits = static_cast<int16_t>(state.cur_bits + state.n_bits);
  while (state.cur_bits >= 8) {
    append_byte(state, static_cast<uint8_t>(state.cur_accum & 0xff));
    state.cur_accum >>= 8;
    state.cur_bits = static_cast<int16_t>(state.cur_bits - 8);
  }
  // Widen after the emission, where a decoder widens too.
  if (state.free_code > state.maxcode) {
    // For example, at 9 bits with maxcode 511, free_code 512 widens the code to 10 bits with
    // maxcode 1023. At 12 bits, maxcode becomes 4096, which free_code never exceeds.
    ++state.n_bits;
    state.maxcode = state.n_bits == kMaxBits ? int16_t{kMaxCodes}
                                             : static_cast<int16_t>((1 << state.n_bits) - 1);
  }
}

void clear_hash(GifEncoderState& state) {
  std::memset(state.hash_code, 0, kHashSize * sizeof(int16_t));
}

// The clear code is written at the old width, and then the width goes back to its initial value.
void clear_block(GifEncoderState& state) {
  clear_hash(state);
  state.free_code = static_cast<int16_t>(state.ClearCode + 2);
  output(state, state.ClearCode);
  state.n_bits = state.init_bits;
  state.maxcode = static_cast<int16_t>((1 << state.n_bits) - 1);
}

// i_bits is one more than the initial code size. For 256 colours it is 9, which gives clear 256,
// end 257 and first free code 258.
void compress_init(GifEncoderState& state, int i_bits) {
  state.init_bits = state.n_bits = static_cast<int16_t>(i_bits);
  state.maxcode = static_cast<int16_t>((1 << state.n_bits) - 1);
  state.ClearCode = static_cast<int16_t>(1 << (state.init_bits - 1));
  state.EOFCode = static_cast<int16_t>(state.ClearCode + 1);
  state.free_code = static_cast<int16_t>(state.ClearCode + 2);
  state.first_byte = true;
  state.bytesinpkt = 0;
  state.cur_accum = 0;
  state.cur_bits = 0;
  clear_hash(state);
  output(state, state.ClearCode);
}

// A string not in the table: emit the code of its known prefix and add it,
// or start a new table when all 4096 codes are in use.
void add_string(GifEncoderState& state, int slot, int c) {
  output(state, state.waiting_code);
  if (state.free_code < kMaxCodes) {
    // Codes added start at ClearCode + 2, so a stored code is never 0, the empty-slot mark.
    state.hash_code[slot] = state.free_code++;
    state.hash_prefix[slot] = state.waiting_code;
    state.hash_suffix[slot] = static_cast<uint8_t>(c);
  } else {
    // The table is full: its codes are still emitted above, and a clear code starts a fresh table.
    clear_block(state);
  }
}

// Feeds colour indexes to the coder. The string being matched stays in a
// register; the encoder's fields are touched only when a string is new.
void compress_bytes(GifEncoderState& state, const JSAMPLE* bytes, int32_t count) {
  int32_t x = 0;
  // The image's first byte only starts a string; it emits nothing yet.
  if (count > 0 && state.first_byte) {
    state.waiting_code = bytes[0];
    state.first_byte = false;
    x = 1;
  }
  const int16_t* const hash_code = state.hash_code;
  const int16_t* const hash_prefix = state.hash_prefix;
  const uint8_t* const hash_suffix = state.hash_suffix;
  int waiting = state.waiting_code;
  for (; x < count; ++x) {
    const int c = bytes[x];
    // c * 16 + waiting is at most 4080 + 4095 = 8175, so one subtraction of 5003 brings it into
    // range.
    int i = c * 16 + waiting;
    if (i >= kHashSize) i -= kHashSize;
    if (hash_code[i] != 0) {
      if (hash_prefix[i] == waiting && hash_suffix[i] == c) {
        waiting = hash_code[i];
        continue;
      }
      // A collision probes backwards by kHashSize - i with wraparound, and slot 0 steps by 1. The
      // probing stops at an empty slot (string new) or at a match.
      const int step = i == 0 ? 1 : kHashSize - i;
      bool known = false;
      for (;;) {
        i -= step;
        if (i < 0) i += kHashSize;
        if (hash_code[i] == 0) break;
        if (hash_prefix[i] == waiting && hash_suffix[i] == c) {
          known = true;
          break;
        }
      }
      if (known) {
        waiting = hash_code[i];
        continue;
      }
    }
    // The string is new: its prefix code is emitted, the string is stored, and a new string begins
    // with c.
    state.waiting_code = static_cast<int16_t>(waiting);
    add_string(state, i, c);
    waiting = c;
  }
  // waiting_code is kept between calls, so a string may run on from one row into the next.
  state.waiting_code = static_cast<int16_t>(waiting);
}

void compress_term(GifEncoderState& state) {
  // The pending string is emitted unless no byte was ever fed.
  if (!state.first_byte) output(state, state.waiting_code);
  output(state, state.EOFCode);
  // Remaining bits are padded with zeros to a full byte.
  if (state.cur_bits > 0) append_byte(state, static_cast<uint8_t>(state.cur_accum & 0xff));
  flush_packet(state);
}

void put_word(FILE* out, unsigned w) {
  std::fputc(static_cast<int>(w & 0xff), out);
  std::fputc(static_cast<int>((w >> 8) & 0xff), out);
}

void put_3bytes(FILE* out, int val) {
  for (int k = 0; k < 3; ++k)
    std::fputc(val, out);
}

// `colormap` null: the grey ramp of an unquantized grey image.
void emit_header(GifEncoderState& state, int num_colors, JSAMPARRAY colormap) {
  // bits_per_pixel is the least that covers num_colors: 5 colours give 3 bits and an 8-entry table
  // whose last 3 entries are black. The initial code size is at least 2, and shift reduces samples
  // of higher precision to 8 bits.
  decompress_info_ptr cinfo = state.dcinfo;
  FILE* out = out_file(state);
  if (num_colors > 256) raise_error(cinfo->emethods, kTooManyColors);
  int bits_per_pixel = 1;
  while (num_colors > (1 << bits_per_pixel))
    ++bits_per_pixel;
  const int color_map_size = 1 << bits_per_pixel;
  const int init_code_size = bits_per_pixel <= 1 ? 2 : bits_per_pixel;
  const int shift = cinfo->data_precision - 8;

  std::fputs("GIF87a", out);
  put_word(out, static_cast<unsigned>(cinfo->image_width));
  put_word(out, static_cast<unsigned>(cinfo->image_height));
  // The flags mark a global table present, with colour resolution and table size both set to
  // bits_per_pixel - 1.
  std::fputc(0x80 | ((bits_per_pixel - 1) << 4) | (bits_per_pixel - 1), out);
  std::fputc(0, out);  // background colour index
  std::fputc(0, out);  // aspect ratio
  for (int i = 0; i < color_map_size; ++i) {
    if (i >= num_colors) {
      put_3bytes(out, 0);
    } else if (colormap == nullptr) {
      put_3bytes(out, i);
    } else if (cinfo->out_color_space == CS_RGB) {
      std::fputc(colormap[0][i] >> shift, out);
      std::fputc(colormap[1][i] >> shift, out);
      std::fputc(colormap[2][i] >> shift, out);
    } else {
      // A grey map holds one value per entry, written as equal red, green and blue.
      put_3bytes(out, colormap[0][i] >> shift);
    }
  }
  std::fputc(',', out);
  put_word(out, 0);
  put_word(out, 0);
  put_word(out, static_cast<unsigned>(cinfo->image_width));
  put_word(out, static_cast<unsigned>(cinfo->image_height));
  std::fputc(0, out);  // no local table, not interlaced
  std::fputc(init_code_size, out);
  // Codes start one bit wider than the initial code size written just before.
  compress_init(state, init_code_size + 1);
}

// Resets the shared encoder state, has it reset again when the run ends, and takes its tables from
// run memory.
GifEncoderState& output_init2(decompress_info_ptr cinfo) {
  gif_encoder_state = GifEncoderState{};
  reset_at_run_end([] { gif_encoder_state = GifEncoderState{}; });
  GifEncoderState& state = gif_encoder_state;
  state.dcinfo = cinfo;
  external_methods_ptr e = cinfo->emethods;
  state.hash_code = static_cast<int16_t*>(e->alloc_medium(e, kHashSize * sizeof(int16_t)));
  state.hash_prefix = static_cast<int16_t*>(e->alloc_medium(e, kHashSize * sizeof(int16_t)));
  state.hash_suffix = static_cast<uint8_t*>(e->alloc_medium(e, kHashSize));
  return state;
}

void output_init(decompress_info_ptr cinfo) {
  // Output must be a single component: colour indexes or grey.
  if (cinfo->final_out_comps != 1) raise_error(cinfo->emethods, kConfused);
  GifEncoderState& state = output_init2(cinfo);
  // Unquantized grey gets its 256-level ramp header now. With quantizing, the header waits for
  // put_color_map, once the colours are known.
  if (cinfo->quantize_colors == 0) emit_header(state, 256, nullptr);
}

void put_color_map(decompress_info_ptr /*cinfo*/, int16_t num_colors, JSAMPARRAY colormap) {
  emit_header(gif_encoder_state, num_colors, colormap);
}

void put_pixel_rows(decompress_info_ptr cinfo, int16_t num_rows, JSAMPIMAGE pixel_data) {
  GifEncoderState& state = gif_encoder_state;
  const int32_t width = cinfo->image_width;
  for (int r = 0; r < num_rows; ++r) {
    // Only the first component is read: the colour indexes, or the grey values.
    compress_bytes(state, pixel_data[0][r], width);
  }
}

void output_term(decompress_info_ptr cinfo) {
  GifEncoderState& state = gif_encoder_state;
  compress_term(state);
  FILE* out = out_file(state);
  // A zero-length sub-block ends the image data, and ';' ends the file.
  std::fputc(0, out);    // block terminator
  std::fputc(';', out);  // trailer
  if (std::fflush(out) != 0 || std::ferror(out) != 0) {
    raise_error(cinfo->emethods, kWriteError);
  }
}

void put_pixel_rows2(GifEncoderState& state, const Picture& picture) {
  const int32_t width = picture.image_width;
  for (int32_t y = 0; y < picture.bmHeight; ++y) {
    compress_bytes(state, picture.row(y), width);
  }
}

}  // namespace

void jselwgif(decompress_info_ptr cinfo) {
  cinfo->methods->output_init = output_init;
  cinfo->methods->put_color_map = put_color_map;
  cinfo->methods->put_pixel_rows = put_pixel_rows;
  cinfo->methods->output_term = output_term;
  if (cinfo->out_color_space != CS_GRAYSCALE && cinfo->out_color_space != CS_RGB) {
    raise_error(cinfo->emethods, kBadColorSpace);
  }
  // RGB output, or samples wider than 8 bits, must be quantized to at most 256 colours for GIF.
  if (cinfo->out_color_space == CS_RGB || cinfo->data_precision > 8) {
    cinfo->quantize_colors = 1;
    if (cinfo->desired_number_of_colors > 256) cinfo->desired_number_of_colors = 256;
  }
}

// Fills a decompress record by hand so that the writer's header, coder and trailer can be used
// without a decompressor run.
void save2gif(const Picture& picture, int hFile2) {
  BusyCursor busy;
  FilePtr stream(fdopen(hFile2, "wb"));
  DecompressRun run;
  if (!stream) {
    close(hFile2);
    raise_error(&run.e_methods, kWriteError);
  }
  decompress_info_ptr cinfo = &run.cinfo;
  j_d_defaults(cinfo, true);
  cinfo->image_width = picture.image_width;
  cinfo->image_height = picture.bmHeight;
  cinfo->data_precision = 8;
  cinfo->out_color_space = CS_RGB;
  cinfo->output_file = stream.get();
  GifEncoderState& state = output_init2(cinfo);

  external_methods_ptr e = cinfo->emethods;
  // The picture's table stores blue, green and red per entry; the entries are copied into the red,
  // green and blue rows the header expects.
  JSAMPARRAY colormap = e->alloc_small_sarray(e, 256, 3);
  const RGBQUAD* table = color_table(&picture.pDibInfo->bmiHeader);
  for (int i = 0; i < 256; ++i) {
    colormap[0][i] = table[i].rgbRed;
    colormap[1][i] = table[i].rgbGreen;
    colormap[2][i] = table[i].rgbBlue;
  }
  emit_header(state, 256, colormap);
  // Each row is fed only image_width bytes, so any padding columns are not encoded.
  put_pixel_rows2(state, picture);
  output_term(cinfo);
  // close_stream also reports errors that show up only at close, such as a disk found full during
  // the final flush.
  if (!close_stream(stream.release())) raise_error(cinfo->emethods, kWriteError);
}

}  // namespace pv
