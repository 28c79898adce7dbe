/*
 * Supplies the core tests' fixtures. These are a mkdtemp directory deleted with its contents, and
 * JPEG bytes encoded by libjpeg into memory. They also include extra marker segments spliced in
 * after the JFIF header, a small EXIF block, a gradient pattern, and the README table of kept bad
 * inputs. A reset puts the program's global picture, display and options back to their start
 * state. pattern and encode_jpeg share one layout: rows of width × components interleaved samples,
 * so pattern's output can be fed straight to the encoder.
 */
#include "support/support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern "C" {
#include <jpeglib.h>
}

#include "core/options.h"
#include "picture/picture.h"

namespace pv::test {

ScratchDir::ScratchDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "pvtest-XXXXXX").string();
  // mkdtemp rewrites the six X's in place, hence the writable string. A failure throws, so no test
  // runs without its directory.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing even if the directory is already
  // gone.
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> ScratchDir::names() const {
  std::vector<std::string> result;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    result.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no fixed order, so the names are sorted to make them comparable with
  // a literal list.
  std::sort(result.begin(), result.end());
  return result;
}

std::vector<uint8_t> encode_jpeg(int width, int height, JpegKind kind,
                                 const std::vector<uint8_t>& samples, bool progressive,
                                 bool arithmetic) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  // Rgb means 3 components, Grey 1, and anything else (Cmyk) 4. The colour space is chosen the
  // same way.
  c.input_components = kind == JpegKind::Rgb ? 3 : kind == JpegKind::Grey ? 1 : 4;
  c.in_color_space = kind == JpegKind::Rgb    ? JCS_RGB
                     : kind == JpegKind::Grey ? JCS_GRAYSCALE
                                              : JCS_CMYK;
  // jpeg_set_defaults reads in_color_space, so it must come after it. The quality, progression and
  // arithmetic settings must come after the defaults, or the defaults would overwrite them.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  c.arith_code = arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&c, TRUE);
  // Bytes per row. For example, an 8×4 RGB picture has a stride of 24, so samples must hold 96
  // bytes. The const_cast is there only because libjpeg's row type is not const.
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(c.input_components);
  while (c.next_scanline < c.image_height) {
    auto* row = const_cast<JSAMPLE*>(samples.data() + c.next_scanline * stride);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  // libjpeg owns and grows the memory buffer. buffer and size are final only after
  // jpeg_finish_compress, so the bytes are copied before the buffer is freed.
  std::vector<uint8_t> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  return bytes;
}

std::vector<uint8_t> with_segments(const std::vector<uint8_t>& jpeg,
                                   const std::vector<MarkerSegment>& segments) {
  // SOI, then the APP0 JFIF segment: marker, 2-byte length counting itself.
  const size_t after_jfif = 4 + (size_t{jpeg.at(4)} << 8 | jpeg.at(5));
  std::vector<uint8_t> bytes(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(after_jfif));
  for (const MarkerSegment& segment : segments) {
    // Each segment's length field counts the two length bytes too, and only its low 16 bits are
    // written.
    const size_t length = segment.data.size() + 2;
    bytes.insert(bytes.end(), {0xFF, segment.marker, static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length)});
    bytes.insert(bytes.end(), segment.data.begin(), segment.data.end());
  }
  bytes.insert(bytes.end(), jpeg.begin() + static_cast<ptrdiff_t>(after_jfif), jpeg.end());
  return bytes;
}

// The TIFF header after "Exif\0\0" is the byte-order mark II or MM, then 42, then the first IFD
// offset 8. Offsets count from that header, not from the segment start.
MarkerSegment exif_segment(int value, bool big_endian) {
  std::vector<uint8_t> data = {'E', 'x', 'i', 'f', 0, 0};
  auto put16 = [&](unsigned v) {
    const uint8_t high = static_cast<uint8_t>(v >> 8);
    const uint8_t low = static_cast<uint8_t>(v);
    data.insert(data.end(), big_endian ? std::initializer_list<uint8_t>{high, low}
                                       : std::initializer_list<uint8_t>{low, high});
  };
  auto put32 = [&](unsigned v) {
    // put32 writes its two halves high-first for big-endian and low-first otherwise, matching the
    // order put16 uses inside each half.
    put16(big_endian ? v >> 16 : v & 0xFFFF);
    put16(big_endian ? v & 0xFFFF : v >> 16);
  };
  data.insert(data.end(), {static_cast<uint8_t>(big_endian ? 'M' : 'I'),
                           static_cast<uint8_t>(big_endian ? 'M' : 'I')});
  put16(42);
  put32(8);       // the first IFD right after the header
  put16(2);       // entries
  // The entry has type 2 (ASCII) and a count of 4, so "cam\0" fits in the four-byte value field
  // itself.
  put16(0x010F);  // Make, ASCII, 4 bytes in place
  put16(2);
  put32(4);
  data.insert(data.end(), {'c', 'a', 'm', 0});
  put16(0x0112);  // Orientation, SHORT, 1 value in the first 2 bytes
  put16(3);
  put32(1);
  // A single SHORT sits at the start of its four-byte field, followed by two bytes of zero
  // padding.
  put16(static_cast<unsigned>(value));
  put16(0);
  put32(0);  // no next IFD
  return MarkerSegment{0xE1, data};
}

std::vector<uint8_t> pattern(int width, int height, int components) {
  std::vector<uint8_t> samples;
  // The reserve size is computed in int before the cast.
  samples.reserve(static_cast<size_t>(width * height * components));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        // Each sample is (x·255/(w−1)·(c+1) + y·255/(h−1)·(3−c)) / 4. At the far corner every
        // component c from 0 to 3 gives 1020/4 = 255, and the origin gives 0. The max(…, 1) keeps
        // one-pixel-wide or one-pixel-high pictures from dividing by zero.
        samples.push_back(static_cast<uint8_t>((x * 255 / std::max(width - 1, 1) * (c + 1) +
                                                y * 255 / std::max(height - 1, 1) * (3 - c)) /
                                               4));
      }
    }
  }
  return samples;
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

namespace {

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  // Only spaces are stripped. A cell of nothing but spaces becomes "".
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// Rows of the form "| format/malformed/name | message | note |".
std::map<std::string, std::string> kept_bad_inputs(const std::filesystem::path& data) {
  std::ifstream in(data / "README.md");
  std::map<std::string, std::string> messages;
  std::string line;
  while (std::getline(in, line)) {
    // Only table rows are read. The header and separator rows fall out later because their first
    // cell lacks "/malformed/". A missing README yields an empty map.
    if (line.empty() || line[0] != '|') continue;
    const size_t second = line.find('|', 1);
    // With no second bar, third stays npos and the line is skipped.
    const size_t third = second == std::string::npos ? second : line.find('|', second + 1);
    if (third == std::string::npos) continue;
    const std::string file = trimmed(line.substr(1, second - 1));
    if (file.find("/malformed/") == std::string::npos) continue;
    // "| gif/malformed/x.gif | bad code | n |" maps "gif/malformed/x.gif" to "bad code\n". A later
    // row for the same file replaces an earlier one.
    messages[file] = trimmed(line.substr(second + 1, third - second - 1)) + "\n";
  }
  return messages;
}

// bytes_ is declared before file_, so it is filled before fmemopen is handed a pointer into it. An
// empty vector passes nullptr with size 0.
MemoryStream::MemoryStream(std::vector<uint8_t> bytes)
    : bytes_(std::move(bytes)),
      file_(fmemopen(bytes_.empty() ? nullptr : bytes_.data(), bytes_.size(), "rb")) {}

Picture blank_picture(int32_t width, int32_t height, int bits) {
  Picture p;
  make_picture_blocks(p, width, height, bits);
  return p;
}

void reset_program_state() {
  // The old picture's allocations are released before the picture is overwritten with a fresh one.
  FreeAllocated(current_picture());
  current_picture() = Picture{};
  display() = Display{};
  options() = Options{};
}

}  // namespace pv::test
