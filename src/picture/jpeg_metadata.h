#pragma once
// The metadata a JPEG file carries in its marker segments (EXIF, XMP, ICC
// profile chunks, comments), read without the library so that a converted
// JPEG can carry it over, and the EXIF orientation a camera wrote into it.
// Everything here reads outside input: lengths and offsets are checked
// against the bytes present, and a file that breaks the format gives less
// metadata or none, never a message.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pv {

constexpr uint8_t kMarkerApp1 = 0xE1;  // EXIF or XMP
constexpr uint8_t kMarkerApp2 = 0xE2;  // ICC profile chunk
constexpr uint8_t kMarkerCom = 0xFE;   // comment

// One marker segment: its code and the bytes after its length field.
struct MarkerSegment {
  uint8_t marker = 0;
  std::vector<uint8_t> data;
  bool operator==(const MarkerSegment&) const = default;
};

// The EXIF, XMP, ICC and comment segments in file order.
using JpegMetadata = std::vector<MarkerSegment>;

// Metadata beyond this many bytes in all is not kept at all: no camera
// writes that much, so it is an attack on memory.
constexpr size_t kMaxMetadataBytes = size_t{16} << 20;

// The metadata segments before the stream's first SOS, read from its
// position. Empty when the stream does not start with a JPEG SOI marker.
// A segment cut short by the end of the stream is left out, and so is
// everything after it.
JpegMetadata read_jpeg_metadata(FILE* stream);

// The same for the named file; empty when it cannot be read.
JpegMetadata read_jpeg_metadata(const std::string& path);

// Whether a segment is an APP1 EXIF block.
bool is_exif(const MarkerSegment& segment);

// Where an EXIF block's orientation tag holds its value.
struct ExifOrientation {
  int value = 1;      // 1 to 8
  size_t offset = 0;  // of the 16-bit value in the segment's data
  bool big_endian = false;
};

// The orientation in the first IFD of an APP1 EXIF segment's data; none
// when it is missing, out of range or not where the block says.
std::optional<ExifOrientation> find_exif_orientation(std::span<const uint8_t> exif);

// The orientation of the first EXIF block among `metadata`, 1 to 8; none
// when there is none.
std::optional<int> jpeg_orientation(const JpegMetadata& metadata);

// Writes orientation 1 (as stored) into the first EXIF block, for a
// picture that has been turned upright.
void mark_upright(JpegMetadata& metadata);

}  // namespace pv
