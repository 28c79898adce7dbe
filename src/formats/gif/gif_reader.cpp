/*
 * Decodes the first image of a GIF file into rows for the compressor's input stage. jselrgif
 * resets the shared state and installs input_init, get_input_row and input_term. input_init reads
 * the header, the screen descriptor, any extensions and the image descriptor, then checks the code
 * size and that the remaining data could hold the picture before it sets up the LZW tables. Each
 * row is decoded by decode_indexes, which falls back to LZWReadByte and GetCode for the rarer
 * cases, and is then expanded through the colour map unless indexes were asked for. An interlaced
 * image is decoded whole into a big array on the first row request and is then handed out top row
 * first.
 */
#include "formats/gif/gif_reader.h"

#include <cstdio>
#include <cstring>

#include "core/file_ptr.h"
#include "jpeghost/errors.h"
#include "jpeghost/memory.h"

namespace pv {
namespace {

constexpr const char* kNotGif = "Not a GIF file";
constexpr const char* kPrematureEof = "Premature EOF in GIF file";
constexpr const char* kTooFewImages = "Too few images in GIF file";
constexpr const char* kBogusCodesize = "Bogus codesize %d";
constexpr const char* kPrematureEnd = "Premature end of GIF image";
constexpr const char* kUnexpectedVersion = "Warning: unexpected GIF version number '%c%c%c'";
constexpr const char* kNonsquare = "Warning: nonsquare pixels in input";
constexpr const char* kBogusChar = "Bogus input char 0x%02x, ignoring";
constexpr const char* kIgnoringExtension = "Ignoring GIF extension block of type 0x%02x";
constexpr const char* kRanOutOfBits = "Ran out of GIF bits";

constexpr int kMapEntries = 256;
constexpr int kMaxLzwBits = 12;
constexpr int kLzwTableSize = 1 << kMaxLzwBits;
constexpr int kCodeBufSize = 260;  // 2 carried-over bytes, a sub-block, slack

struct GifReaderState {
  GifRows rows = GifRows::Colors;
  JSAMPARRAY colormap = nullptr;
  bool is_interlaced = false;

  uint8_t code_buf[kCodeBufSize] = {};
  // Bit positions in code_buf: cur_bit is the next unread bit and last_bit is the end of the valid
  // bits. last_byte counts the valid bytes, which are the 2 carried-over bytes plus the current
  // sub-block.
  int16_t cur_bit = 0;
  int16_t last_bit = 0;
  int16_t last_byte = 0;
  // Set once the zero-length terminating sub-block has been read; after that no further block is
  // read and end_of_image skips nothing.
  bool out_of_blocks = false;
  // input_code_size comes from the file (2 to 11) and code_size is the current code width.
  // clear_code is 1 << input_code_size and end_code is the next code. max_code is the next free
  // table slot, and limit_code is the count at which the width grows.
  int16_t input_code_size = 0;
  int16_t code_size = 0;
  int16_t clear_code = 0;
  int16_t end_code = 0;
  int16_t max_code = 0;
  int16_t limit_code = 0;
  // True until the first code after a start or a clear has been read; that code is a literal and
  // adds no table entry.
  bool first_time = true;
  // oldcode is the previous code, and firstcode is the first byte of the string that was last
  // expanded.
  int16_t oldcode = 0;
  int16_t firstcode = 0;

  // Table entry k stands for the string of code symbol_head[k] followed by byte symbol_tail[k]. An
  // expansion pushes its bytes onto symbol_stack in reverse order, and sp points just above the
  // top byte.
  uint16_t* symbol_head = nullptr;
  uint8_t* symbol_tail = nullptr;
  uint8_t* symbol_stack = nullptr;
  uint8_t* sp = nullptr;

  // For interlaced files, the whole image's indexes in file order, plus the rows of that array
  // where passes 2, 3 and 4 begin.
  big_sarray_ptr interlaced_image = nullptr;
  int32_t cur_row_number = 0;
  int32_t pass2_offset = 0;
  int32_t pass3_offset = 0;
  int32_t pass4_offset = 0;
};

// The run's state. The methods are called without it: each takes it here
// and hands it to the steps it calls.
GifReaderState gif_reader_state;

// Code sizes of 9 to 11 let raw codes exceed the 256-entry map; such an
// index keeps its low 8 bits, as a byte-wide store would.
inline uint8_t map_index(int code) {
  return static_cast<uint8_t>(code);
}

// EOF is reported as a premature end through raise_error rather than being passed on as a byte
// value.
int ReadByte(compress_info_ptr cinfo) {
  const int c = std::getc(cinfo->input_file);
  if (c == EOF) raise_error(cinfo->emethods, kPrematureEof);
  return c;
}

void read_exactly(compress_info_ptr cinfo, uint8_t* buf, size_t count) {
  if (std::fread(buf, 1, count, cinfo->input_file) != count) {
    raise_error(cinfo->emethods, kPrematureEof);
  }
}

// A sub-block is a length byte followed by that many bytes, so buf must hold 255. The length is
// returned, and it is 0 for the terminator.
int GetDataBlock(compress_info_ptr cinfo, uint8_t* buf) {
  const int count = ReadByte(cinfo);
  if (count > 0) read_exactly(cinfo, buf, static_cast<size_t>(count));
  return count;
}

// Reads sub-blocks up to and including the zero-length terminator.
void SkipDataBlocks(compress_info_ptr cinfo) {
  uint8_t buf[256];
  while (GetDataBlock(cinfo, buf) > 0) {
  }
}

// Stores the colours by component: row 0 red, row 1 green, row 2 blue, each indexed by colour
// number.
void ReadColorMap(compress_info_ptr cinfo, GifReaderState& state, int entries) {
  for (int i = 0; i < entries; ++i) {
    uint8_t rgb[3];
    read_exactly(cinfo, rgb, 3);
    state.colormap[0][i] = rgb[0];
    state.colormap[1][i] = rgb[1];
    state.colormap[2][i] = rgb[2];
  }
}

// The label is only traced; every extension's data is skipped.
void DoExtension(compress_info_ptr cinfo) {
  const int label = ReadByte(cinfo);
  raise_trace(cinfo->emethods, 1, kIgnoringExtension, {label});
  SkipDataBlocks(cinfo);
}

// Run at the start and after each clear code. With input_code_size 8, this gives width 9, first
// free code 258 and a width increase once max_code reaches 512.
void ReInitLZW(GifReaderState& state) {
  state.code_size = static_cast<int16_t>(state.input_code_size + 1);
  state.limit_code = static_cast<int16_t>(state.clear_code * 2);
  state.max_code = static_cast<int16_t>(state.clear_code + 2);
  state.sp = state.symbol_stack;
}

// Setting cur_bit and last_bit to 0 forces a refill on the first GetCode. With last_byte 2, that
// refill copies code_buf[0] and [1] onto themselves, and prepare_decoder has zeroed them.
void InitLZWCode(GifReaderState& state) {
  state.last_byte = 2;
  state.last_bit = 0;
  state.cur_bit = 0;
  state.out_of_blocks = false;
  state.clear_code = static_cast<int16_t>(1 << state.input_code_size);
  state.end_code = static_cast<int16_t>(state.clear_code + 1);
  state.first_time = true;
  ReInitLZW(state);
}

// Codes are packed least significant bit first across the sub-blocks. A
// code may need bits from several short sub-blocks: the bits still unread
// are always fewer than a code, so they lie in the two bytes carried over.
int GetCode(compress_info_ptr cinfo, GifReaderState& state) {
  while (state.cur_bit + state.code_size > state.last_bit) {
    if (state.out_of_blocks) {
      raise_trace(cinfo->emethods, 1, kRanOutOfBits);
      return state.end_code;
    }
    // The last two bytes of the old sub-block move to the front, because any bits still unread lie
    // there.
    state.code_buf[0] = state.code_buf[state.last_byte - 2];
    state.code_buf[1] = state.code_buf[state.last_byte - 1];
    const int count = GetDataBlock(cinfo, state.code_buf + 2);
    if (count == 0) {
      state.out_of_blocks = true;
      raise_trace(cinfo->emethods, 1, kRanOutOfBits);
      return state.end_code;
    }
    // The old bit last_bit becomes bit 16. For example, last_byte 127 gives last_bit 1016, so a
    // cur_bit of 1010 becomes 10, and its 6 leftover bits now sit in byte 1.
    state.cur_bit = static_cast<int16_t>(state.cur_bit - state.last_bit + 16);
    state.last_byte = static_cast<int16_t>(2 + count);
    state.last_bit = static_cast<int16_t>(8 * state.last_byte);
  }
  // Three bytes cover any code of up to 12 bits at a bit offset of up to 7. offs is at most 256,
  // so offs + 2 stays inside the 260-byte buffer.
  const int offs = state.cur_bit >> 3;
  const uint32_t accum = state.code_buf[offs] | uint32_t{state.code_buf[offs + 1]} << 8 |
                         uint32_t{state.code_buf[offs + 2]} << 16;
  const int code = static_cast<int>((accum >> (state.cur_bit & 7)) & ((1u << state.code_size) - 1));
  state.cur_bit = static_cast<int16_t>(state.cur_bit + state.code_size);
  return code;
}

// Skips whatever follows the end code up to the terminator, so that the file is left just past the
// image data.
int end_of_image(compress_info_ptr cinfo, const GifReaderState& state) {
  if (!state.out_of_blocks) SkipDataBlocks(cinfo);
  return -1;
}

// Repeated clear codes are skipped. The first real code is a literal and becomes both oldcode and
// firstcode.
int first_code_after_clears(compress_info_ptr cinfo, GifReaderState& state) {
  int code;
  do {
    code = GetCode(cinfo, state);
  } while (code == state.clear_code);
  if (code == state.end_code) return end_of_image(cinfo, state);
  state.oldcode = state.firstcode = static_cast<int16_t>(code);
  return code;
}

// The next pixel's index, or -1 at the end code.
int LZWReadByte(compress_info_ptr cinfo, GifReaderState& state) {
  if (state.first_time) {
    state.first_time = false;
    return first_code_after_clears(cinfo, state);
  }
  // Bytes left over from a multi-byte string are returned one per call, the first byte of the
  // string coming out first.
  if (state.sp > state.symbol_stack) return *--state.sp;

  int code = GetCode(cinfo, state);
  if (code == state.clear_code) {
    ReInitLZW(state);
    return first_code_after_clears(cinfo, state);
  }
  if (code == state.end_code) return end_of_image(cinfo, state);

  // Corrupt data can chain codes in a loop; the stack bounds the expansion.
  const uint8_t* const stack_top = state.symbol_stack + kLzwTableSize;
  const int incode = code;
  // A code that is not yet in the table is the entry about to be added. That entry is oldcode's
  // string plus its own first byte, so this byte is pushed first as the last byte, and the
  // expansion continues from oldcode.
  if (code >= state.max_code) {
    *state.sp++ = map_index(state.firstcode);
    code = state.oldcode;
  }
  // Follows the prefix chain, pushing each tail byte, until a code below clear_code remains; that
  // code is a raw byte and the first byte of the string.
  while (code >= state.clear_code && state.sp < stack_top) {
    *state.sp++ = state.symbol_tail[code];
    code = state.symbol_head[code];
  }
  state.firstcode = static_cast<int16_t>(code);

  // Each code adds oldcode's string plus this string's first byte until 4096 entries exist. For
  // example, at width 9 and limit 512, the entry that makes max_code 512 raises the width to 10
  // and the limit to 1024.
  if (state.max_code < kLzwTableSize) {
    state.symbol_head[state.max_code] = static_cast<uint16_t>(state.oldcode);
    state.symbol_tail[state.max_code] = map_index(state.firstcode);
    ++state.max_code;
    if (state.max_code >= state.limit_code && state.code_size < kMaxLzwBits) {
      ++state.code_size;
      state.limit_code = static_cast<int16_t>(state.limit_code * 2);
    }
  }
  state.oldcode = static_cast<int16_t>(incode);
  return state.firstcode;
}

// An end code before the image is complete becomes an error: the data held fewer pixels than the
// header promised.
int next_index(compress_info_ptr cinfo, GifReaderState& state) {
  const int c = LZWReadByte(cinfo, state);
  if (c < 0) raise_error(cinfo->emethods, kPrematureEnd);
  return c;
}

// Row 0 holds the indexes; for colour rows each is replaced by its colour.
void expand_in_place(const GifReaderState& state, JSAMPARRAY pixel_row, int32_t width) {
  // With indexes asked for, row 0 is left as it is and rows 1 and 2 are left untouched.
  if (state.rows == GifRows::Indexes) return;
  const JSAMPLE* red = state.colormap[0];
  const JSAMPLE* green = state.colormap[1];
  const JSAMPLE* blue = state.colormap[2];
  JSAMPROW out_red = pixel_row[0];
  JSAMPROW out_green = pixel_row[1];
  JSAMPROW out_blue = pixel_row[2];
  for (int32_t x = 0; x < width; ++x) {
    // The index is read before out_red[x] is overwritten, because the red row is the same row that
    // holds the indexes.
    const JSAMPLE c = out_red[x];
    out_red[x] = red[c];
    out_green[x] = green[c];
    out_blue[x] = blue[c];
  }
}

// The decoder's changing fields, kept in locals while a row is decoded: a
// store of an index could alias the module's state and force reloads.
struct LzwRegisters {
  bool first_time;
  int cur_bit;
  int last_bit;
  int code_size;
  int max_code;
  int limit_code;
  int oldcode;
  int firstcode;
  uint8_t* sp;

  void load(const GifReaderState& state) {
    first_time = state.first_time;
    cur_bit = state.cur_bit;
    last_bit = state.last_bit;
    code_size = state.code_size;
    max_code = state.max_code;
    limit_code = state.limit_code;
    oldcode = state.oldcode;
    firstcode = state.firstcode;
    sp = state.sp;
  }

  void store(GifReaderState& state) const {
    state.first_time = first_time;
    state.cur_bit = static_cast<int16_t>(cur_bit);
    state.last_bit = static_cast<int16_t>(last_bit);
    state.code_size = static_cast<int16_t>(code_size);
    state.max_code = static_cast<int16_t>(max_code);
    state.limit_code = static_cast<int16_t>(limit_code);
    state.oldcode = static_cast<int16_t>(oldcode);
    state.firstcode = static_cast<int16_t>(firstcode);
    state.sp = sp;
  }
};

// The common case is decoded here, as LZWReadByte would: a pixel left on
// the stack, or an ordinary code whose bits are all in the buffer. The first
// code, clear and end codes and a code that needs the next sub-block take
// LZWReadByte itself.
void decode_indexes(compress_info_ptr cinfo, GifReaderState& state, JSAMPROW out) {
  // The table pointers and codes that do not change while a row is decoded are copied into locals.
  const int32_t width = cinfo->image_width;
  const int clear_code = state.clear_code;
  const int end_code = state.end_code;
  const uint8_t* const code_buf = state.code_buf;
  uint16_t* const head = state.symbol_head;
  uint8_t* const tail = state.symbol_tail;
  const uint8_t* const stack = state.symbol_stack;
  const uint8_t* const stack_top = stack + kLzwTableSize;
  LzwRegisters r{};
  r.load(state);
  int32_t x = 0;
  while (x < width) {
    if (r.sp > stack) {
      out[x++] = *--r.sp;
      continue;
    }
    // The fast path applies only after the first code and only when the whole code is already in
    // code_buf; otherwise the code falls through to the slow path.
    if (!r.first_time && r.cur_bit + r.code_size <= r.last_bit) {
      const int offs = r.cur_bit >> 3;
      const uint32_t accum =
          code_buf[offs] | uint32_t{code_buf[offs + 1]} << 8 | uint32_t{code_buf[offs + 2]} << 16;
      int code = static_cast<int>((accum >> (r.cur_bit & 7)) & ((1u << r.code_size) - 1));
      // cur_bit is not advanced for a clear or end code, so LZWReadByte's own GetCode reads that
      // same code again.
      if (code != clear_code && code != end_code) {
        r.cur_bit += r.code_size;
        const int incode = code;
        if (code >= r.max_code) {
          *r.sp++ = map_index(r.firstcode);
          code = r.oldcode;
        }
        while (code >= clear_code && r.sp < stack_top) {
          *r.sp++ = tail[code];
          code = head[code];
        }
        r.firstcode = code;
        if (r.max_code < kLzwTableSize) {
          head[r.max_code] = static_cast<uint16_t>(r.oldcode);
          tail[r.max_code] = map_index(r.firstcode);
          ++r.max_code;
          if (r.max_code >= r.limit_code && r.code_size < kMaxLzwBits) {
            ++r.code_size;
            r.limit_code *= 2;
          }
        }
        r.oldcode = incode;
        out[x++] = map_index(r.firstcode);
        continue;
      }
    }
    // The locals are stored before the slow call and reloaded after it, because LZWReadByte reads
    // and changes the same fields.
    r.store(state);
    out[x++] = map_index(next_index(cinfo, state));
    r.load(state);
  }
  // Stores the decoder's fields back so that the next row continues the same code stream.
  r.store(state);
}

void get_input_row(compress_info_ptr cinfo, JSAMPARRAY pixel_row) {
  GifReaderState& state = gif_reader_state;
  decode_indexes(cinfo, state, pixel_row[0]);
  expand_in_place(state, pixel_row, cinfo->image_width);
}

void get_interlaced_row(compress_info_ptr cinfo, JSAMPARRAY pixel_row) {
  GifReaderState& state = gif_reader_state;
  // n is the display row and row is its place in file order. For a height of 10, the offsets are
  // 2, 3 and 5. Display row 6 (n & 7 == 6) maps to 1 + 3 = 4, and display row 9 maps to 4 + 5 = 9,
  // the fifth odd row.
  const int32_t n = state.cur_row_number;
  int32_t row;
  switch (n & 7) {
    case 0:
      row = n >> 3;
      break;
    case 4:
      row = (n >> 3) + state.pass2_offset;
      break;
    case 2:
    case 6:
      row = (n >> 2) + state.pass3_offset;
      break;
    default:
      row = (n >> 1) + state.pass4_offset;
      break;
  }
  JSAMPARRAY source =
      cinfo->emethods->access_big_sarray(cinfo->emethods, state.interlaced_image, row, false);
  // The stored indexes are copied into row 0 and then expanded like a non-interlaced row.
  std::memcpy(pixel_row[0], source[0], static_cast<size_t>(cinfo->image_width));
  expand_in_place(state, pixel_row, cinfo->image_width);
  ++state.cur_row_number;
}

// The file stores the passes one after another, so array row r receives the
// r-th row in file order.
void load_interlaced_image(compress_info_ptr cinfo, JSAMPARRAY pixel_row) {
  GifReaderState& state = gif_reader_state;
  const int32_t height = cinfo->image_height;
  // Decodes the whole image at once, reporting progress for each row.
  for (int32_t row = 0; row < height; ++row) {
    cinfo->methods->progress_monitor(cinfo, row, height);
    decode_indexes(
        cinfo, state,
        cinfo->emethods->access_big_sarray(cinfo->emethods, state.interlaced_image, row, true)[0]);
  }
  // The extra pass was counted in input_init. From here on, rows are served from the array by
  // get_interlaced_row.
  ++cinfo->completed_passes;
  cinfo->methods->get_input_row = get_interlaced_row;
  state.cur_row_number = 0;
  // Pass 1 holds rows 0, 8, 16 and so on, pass 2 rows 4, 12, and so on, pass 3 rows 2 and 6 of
  // each 8, and pass 4 the odd rows; each offset adds up the lengths of the passes before it.
  state.pass2_offset = (height + 7) / 8;
  state.pass3_offset = state.pass2_offset + (height + 3) / 8;
  state.pass4_offset = state.pass3_offset + (height + 1) / 4;
  // This first request must still return display row 0.
  get_interlaced_row(cinfo, pixel_row);
}

// A code has at least 3 bits and expands to at most a stack's worth of
// bytes plus one, so the data left bounds the pixels it can hold: a header
// of a few bytes claiming 32767 x 32767 fails before its picture or its
// interlace buffer is allocated.
void check_data_can_hold(compress_info_ptr cinfo, int32_t width, int32_t height) {
  // Each byte holds at most 8/3 codes, each worth at most 4097 pixels: 8 * 4097 / 3 + 1 = 10926
  // pixels per byte.
  constexpr int64_t kMostPixelsPerByte = 8 * (kLzwTableSize + 1) / 3 + 1;
  const int64_t left = bytes_left(cinfo->input_file);
  // An unknown length (negative) skips the check. With 10 bytes left, up to 109260 pixels pass.
  if (left < 0 || int64_t{width} * height <= left * kMostPixelsPerByte) return;
  raise_error(cinfo->emethods, left == 0 ? kPrematureEof : kPrematureEnd);
}

int read_le16(const uint8_t* p) {
  return p[0] | p[1] << 8;
}

// Header: 6 bytes, "GIF" and a version.
void read_header(compress_info_ptr cinfo) {
  external_methods_ptr e = cinfo->emethods;
  uint8_t header[6];
  // Fewer than 6 bytes, or no "GIF" at the start, means the file is not taken as a GIF.
  if (std::fread(header, 1, 6, cinfo->input_file) != 6 || std::memcmp(header, "GIF", 3) != 0) {
    raise_error(e, kNotGif);
  }
  // Other versions are only traced, and reading goes on.
  if (std::memcmp(header + 3, "87a", 3) != 0 && std::memcmp(header + 3, "89a", 3) != 0) {
    raise_trace(e, 1, kUnexpectedVersion, {header[3], header[4], header[5]});
  }
}

// Logical screen descriptor: 7 bytes, then the global colour table if any.
void read_screen_descriptor(compress_info_ptr cinfo, GifReaderState& state) {
  uint8_t screen[7];
  read_exactly(cinfo, screen, 7);
  if (screen[6] != 0 && screen[6] != 49) raise_trace(cinfo->emethods, 1, kNonsquare);
  // Bit 7 means a global table follows with 2 << (the low 3 bits) entries, so low bits 7 give 256
  // entries and 0 gives 2.
  if ((screen[4] & 0x80) != 0) ReadColorMap(cinfo, state, 2 << (screen[4] & 7));
}

// Skips extensions and stray bytes up to the first image separator.
void find_first_image(compress_info_ptr cinfo) {
  external_methods_ptr e = cinfo->emethods;
  for (;;) {
    const int c = ReadByte(cinfo);
    // A trailer before any image descriptor means the file holds no image.
    if (c == ';') raise_error(e, kTooFewImages);
    if (c == '!') {
      DoExtension(cinfo);
      continue;
    }
    if (c == ',') return;
    raise_trace(e, 1, kBogusChar, {c});
  }
}

struct ImageSize {
  int32_t width;
  int32_t height;
};

// Image descriptor: 9 bytes, then the local colour table if any.
ImageSize read_image_descriptor(compress_info_ptr cinfo, GifReaderState& state) {
  uint8_t image[9];
  read_exactly(cinfo, image, 9);
  state.is_interlaced = (image[8] & 0x40) != 0;
  // A local table overwrites the global colours in the same map.
  if ((image[8] & 0x80) != 0) ReadColorMap(cinfo, state, 2 << (image[8] & 7));
  // The left and top positions in bytes 0 to 3 are ignored; width and height are little-endian
  // words.
  return {read_le16(image + 4), read_le16(image + 6)};
}

void read_code_size(compress_info_ptr cinfo, GifReaderState& state) {
  state.input_code_size = static_cast<int16_t>(ReadByte(cinfo));
  // An input code size of 11 still gives a 12-bit first code width, the most the table allows.
  if (state.input_code_size < 2 || state.input_code_size > 11) {
    raise_error(cinfo->emethods, kBogusCodesize, {state.input_code_size});
  }
}

// The tables come from the run's memory manager.
void prepare_decoder(external_methods_ptr e, GifReaderState& state) {
  state.symbol_head = static_cast<uint16_t*>(e->alloc_medium(e, kLzwTableSize * sizeof(uint16_t)));
  state.symbol_tail = static_cast<uint8_t*>(e->alloc_medium(e, kLzwTableSize));
  state.symbol_stack = static_cast<uint8_t*>(e->alloc_medium(e, kLzwTableSize));
  std::memset(state.code_buf, 0, sizeof state.code_buf);
  InitLZWCode(state);
}

void input_init(compress_info_ptr cinfo) {
  external_methods_ptr e = cinfo->emethods;
  GifReaderState& state = gif_reader_state;
  // Allocated before any reading, so gif_colormap is non-null once input_init starts.
  state.colormap = e->alloc_small_sarray(e, kMapEntries, 3);

  read_header(cinfo);
  read_screen_descriptor(cinfo, state);
  find_first_image(cinfo);
  const ImageSize size = read_image_descriptor(cinfo, state);
  if (size.width == 0 || size.height == 0) raise_error(e, kEmptyImage, {size.width, size.height});
  read_code_size(cinfo, state);
  // Checked before prepare_decoder and before the interlace buffer is requested, so a header that
  // claims too much fails before those allocations.
  check_data_can_hold(cinfo, size.width, size.height);
  prepare_decoder(e, state);

  // For an interlaced image, the first row request decodes the whole image into the buffer.
  if (state.is_interlaced) {
    state.interlaced_image = e->request_big_sarray(e, size.width, size.height, 1);
    cinfo->methods->get_input_row = load_interlaced_image;
    ++cinfo->total_passes;
  }

  // Three RGB components are declared even when rows carry indexes.
  cinfo->input_components = 3;
  cinfo->in_color_space = CS_RGB;
  cinfo->image_width = size.width;
  cinfo->image_height = size.height;
  cinfo->data_precision = 8;
}

void input_term(compress_info_ptr /*cinfo*/) {}

}  // namespace

void jselrgif(compress_info_ptr cinfo, GifRows rows) {
  // The state is reset now and again when the run ends, so gif_colormap returns null outside a
  // run.
  gif_reader_state = GifReaderState{};
  reset_at_run_end([] { gif_reader_state = GifReaderState{}; });
  gif_reader_state.rows = rows;
  cinfo->methods->input_init = input_init;
  cinfo->methods->get_input_row = get_input_row;
  cinfo->methods->input_term = input_term;
}

JSAMPARRAY gif_colormap() {
  return gif_reader_state.colormap;
}

}  // namespace pv
