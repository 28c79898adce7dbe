#pragma once
// What the whole-program fuzz targets share: bytes the program opens by name,
// a scratch directory for what it writes, the settings an input chooses, and
// a size check that keeps valid but huge pictures from slowing the search.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <jpeglib.h>
}

#include "core/options.h"
#include "formats/gif/gif_reader.h"
#include "formats/targa/targa_reader.h"
#include "jpeghost/errors.h"
#include "jpeghost/run.h"
#include "picture/picture.h"
#include "read_all.h"

namespace pv::fuzz {

// A name that opens `data`: a memory file, rewritten for every input.
inline std::string as_file(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("fuzz-input", 0);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
    std::abort();
  return "/proc/self/fd/" + std::to_string(fd);
}

inline const std::string& scratch_dir() {
  static const std::string dir = [] {
    char name[] = "/tmp/pv-fuzz-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    return std::string(name);
  }();
  return dir;
}

// Display and options as the user could set them, from one byte.
inline void apply_settings(uint8_t bits) {
  Display& d = display();
  d.nPlanes = 1;
  d.nBitsPixel = bits % 3 == 0 ? 4 : bits % 3 == 1 ? 8 : 24;
  d.nColors = colors_of_display(d.nPlanes, d.nBitsPixel);
  Options& o = options();
  o.Use_8bitBm = (bits >> 2) & 1;
  o.TwoPassQuant = (bits >> 3) & 1;
  o.Dithering = (bits >> 4) & 1;
  o.use_tmpfile = (bits >> 5) & 1;
  o.Optim = (bits >> 6) & 1;
  o.TempPath = scratch_dir();
}

struct HeaderErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

inline int64_t declared_jpeg_pixels(const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return 0;
  jpeg_decompress_struct d{};
  HeaderErrors errors{};
  d.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = [](j_common_ptr c) {
    std::longjmp(reinterpret_cast<HeaderErrors*>(c->err)->jump, 1);
  };
  errors.pub.emit_message = [](j_common_ptr, int) {};
  int64_t pixels = 0;
  jpeg_create_decompress(&d);
  if (setjmp(errors.jump) == 0) {
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    pixels = int64_t{d.image_width} * d.image_height;
  }
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  return pixels;
}

// The pixels the file declares: what its reader finds in the header.
inline int64_t declared_pixels(char format, const std::string& name) {
  if (format == 'j') return declared_jpeg_pixels(name);
  CompressRun run;
  j_c_defaults(&run.cinfo);
  FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return 0;
  run.cinfo.input_file = f;
  int64_t pixels = 0;
  try {
    if (format == 'g') {
      jselrgif(&run.cinfo);
    } else {
      jselrtarga(&run.cinfo);
    }
    run.cinfo.methods->input_init(&run.cinfo);
    pixels = int64_t{run.cinfo.image_width} * run.cinfo.image_height;
  } catch (const FatalError&) {
  }
  std::fclose(f);
  return pixels;
}

}  // namespace pv::fuzz
