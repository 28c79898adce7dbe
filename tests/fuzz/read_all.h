#pragma once
// Runs a reader over arbitrary bytes as an engine would: header, big
// arrays, every row. Fatal errors are the expected outcome of bad input.

#include <cstdint>
#include <cstdio>

#include "jpeghost/errors.h"
#include "jpeghost/run.h"

namespace pv::fuzz {

// Larger images are valid but only slow the search down: corrupt LZW data
// expands to 4096 pixels a code, and every pixel passes the coverage
// tracing of each comparison. Size-dependent paths have their own tests.
constexpr int64_t kMaxPixels = int64_t{1} << 14;

template <typename Select>
void read_all(const uint8_t* data, size_t size, Select select) {
  CompressRun run;
  j_c_defaults(&run.cinfo);
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (f == nullptr) return;
  run.cinfo.input_file = f;
  try {
    select(&run.cinfo);
    run.cinfo.methods->input_init(&run.cinfo);
    const int64_t pixels = int64_t{run.cinfo.image_width} * run.cinfo.image_height;
    if (pixels <= kMaxPixels) {
      external_methods_ptr e = &run.e_methods;
      JSAMPARRAY row = e->alloc_small_sarray(e, run.cinfo.image_width + 1, 3);
      e->alloc_big_arrays(e, 0, 0, 0);
      for (int32_t y = 0; y < run.cinfo.image_height; ++y) {
        run.cinfo.methods->get_input_row(&run.cinfo, row);
      }
      run.cinfo.methods->input_term(&run.cinfo);
    }
  } catch (const FatalError&) {
  }
  std::fclose(f);
}

}  // namespace pv::fuzz
