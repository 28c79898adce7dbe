// Reads the metadata segments and the EXIF orientation of arbitrary bytes
// as a JPEG file, and writes orientation 1 into them: every length and
// offset a file states is checked against the bytes it holds.

#include <cstdio>
#include <cstdlib>

#include "picture/jpeg_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (f == nullptr) return 0;
  pv::JpegMetadata metadata = pv::read_jpeg_metadata(f);
  std::fclose(f);
  size_t kept = 0;
  for (const pv::MarkerSegment& segment : metadata)
    kept += segment.data.size();
  if (kept > pv::kMaxMetadataBytes || kept > size) std::abort();
  const auto orientation = pv::jpeg_orientation(metadata);
  if (orientation && (*orientation < 1 || *orientation > 8)) std::abort();
  pv::mark_upright(metadata);
  if (orientation && pv::jpeg_orientation(metadata) != 1) std::abort();
  return 0;
}
