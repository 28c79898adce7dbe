// Feeds arbitrary bytes to the Targa reader, rows and all. Fatal errors are
// the expected outcome of bad input.

#include <cstdint>
#include <cstdio>

#include "formats/targa/targa_reader.h"
#include "jpeghost/errors.h"
#include "pipeline/run.h"

namespace {

// Larger images are valid but only slow the search down.
constexpr int64_t kMaxPixels = int64_t{1} << 20;

void read_all(const uint8_t* data, size_t size) {
  pv::CompressRun run;
  pv::j_c_defaults(&run.cinfo);
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (f == nullptr) return;
  run.cinfo.input_file = f;
  try {
    pv::jselrtarga(&run.cinfo);
    run.cinfo.methods->input_init(&run.cinfo);
    const int64_t pixels = int64_t{run.cinfo.image_width} * run.cinfo.image_height;
    if (pixels <= kMaxPixels) {
      pv::external_methods_ptr e = &run.e_methods;
      pv::JSAMPARRAY row =
          e->alloc_small_sarray(e, run.cinfo.image_width + 1, run.cinfo.input_components);
      e->alloc_big_arrays(e, 0, 0, 0);
      for (int32_t y = 0; y < run.cinfo.image_height; ++y) {
        run.cinfo.methods->get_input_row(&run.cinfo, row);
      }
      run.cinfo.methods->input_term(&run.cinfo);
    }
  } catch (const pv::FatalError&) {
  }
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  read_all(data, size);
  return 0;
}
