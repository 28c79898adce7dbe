// Feeds arbitrary bytes to the Targa reader, rows and all.

#include "formats/targa/targa_reader.h"
#include "read_all.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pv::fuzz::read_all(data, size, [](pv::compress_info_ptr cinfo) { pv::jselrtarga(cinfo); });
  return 0;
}
