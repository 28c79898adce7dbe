// Decodes arbitrary bytes as a JPEG file into the picture, as the Open
// command does: make_DIB with the run's memory manager and the quiet host,
// under display and quantization settings the first byte chooses.

#include "jpeghost/errors.h"
#include "picture/jpeg_decode.h"
#include "picture/picture.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string input = pv::fuzz::as_file(data + 1, size - 1);
  if (pv::fuzz::declared_jpeg_pixels(input) > pv::fuzz::kMaxPixels) return 0;
  pv::fuzz::apply_settings(data[0]);
  try {
    pv::make_DIB(input.c_str(), pv::options().TwoPassQuant, pv::options().Dithering);
  } catch (const pv::FatalError&) {
  }
  pv::FreeAllocated(pv::current_picture());
  return 0;
}
