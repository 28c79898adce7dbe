// Feeds arbitrary bytes to the GIF reader, delivering colours or indexes as
// the first byte says.

#include "formats/gif/gif_reader.h"
#include "read_all.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const pv::GifRows rows = (data[0] & 1) != 0 ? pv::GifRows::Indexes : pv::GifRows::Colors;
  pv::fuzz::read_all(data + 1, size - 1,
                     [rows](pv::compress_info_ptr cinfo) { pv::jselrgif(cinfo, rows); });
  return 0;
}
