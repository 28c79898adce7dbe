/*
 * Scans a JPEG's header segments from the start-of-image marker up to the first start-of-scan or
 * end-of-image. It keeps, in file order, the APP1 Exif and XMP segments, APP2 ICC profiles and
 * every comment. A malformed marker, length or short read ends the scan with what was kept so far,
 * while passing kMaxMetadataBytes in total discards everything. The Exif helpers parse the first
 * Exif segment's TIFF header and first IFD to find the orientation entry, which jpeg_orientation
 * reports and mark_upright rewrites in place to 1 in the segment's own byte order.
 */
#include "picture/jpeg_metadata.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/file_ptr.h"

namespace pv {
namespace {

constexpr uint8_t kMarkerSoi = 0xD8;
constexpr uint8_t kMarkerEoi = 0xD9;
constexpr uint8_t kMarkerSos = 0xDA;
// TEM and the eight restart markers stand alone with no length field, so the scan steps over them
// without reading one.
constexpr uint8_t kMarkerTem = 0x01;
constexpr uint8_t kMarkerRst0 = 0xD0;
constexpr uint8_t kMarkerRst7 = 0xD7;

// Identifiers at the start of the segments kept, NULs included.
constexpr std::string_view kExifId("Exif\0\0", 6);
// Each identifier's length includes its terminating NUL, so a longer name that shares the prefix
// does not match.
constexpr std::string_view kXmpId("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view kXmpExtensionId("http://ns.adobe.com/xmp/extension/\0", 35);
constexpr std::string_view kIccId("ICC_PROFILE\0", 12);

// Orientation is stored as a SHORT with one value; the TIFF header is 8 bytes and each IFD entry
// is 12.
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr size_t kTiffHeaderSize = 8;
constexpr size_t kIfdEntrySize = 12;

// A segment shorter than the identifier never matches.
bool starts_with(const std::vector<uint8_t>& data, std::string_view id) {
  return data.size() >= id.size() && std::memcmp(data.data(), id.data(), id.size()) == 0;
}

bool is_kept(uint8_t marker, const std::vector<uint8_t>& data) {
  switch (marker) {
    case kMarkerApp1:
      return starts_with(data, kExifId) || starts_with(data, kXmpId) ||
             starts_with(data, kXmpExtensionId);
    case kMarkerApp2:
      return starts_with(data, kIccId);
    case kMarkerCom:
      // Comments are kept whatever they hold, empty ones included.
      return true;
    default:
      return false;
  }
}

bool has_no_length(uint8_t marker) {
  return marker == kMarkerTem || (marker >= kMarkerRst0 && marker <= kMarkerRst7);
}

// The next marker code, after any fill bytes; none when the stream ends or
// holds something else where a marker belongs.
std::optional<uint8_t> next_marker(FILE* stream) {
  // The 0xFF must come first; runs of 0xFF fill bytes are skipped, and a 0 after 0xFF is stuffed
  // data, not a marker.
  if (std::fgetc(stream) != 0xFF) return std::nullopt;
  int code = std::fgetc(stream);
  while (code == 0xFF)
    code = std::fgetc(stream);
  if (code == EOF || code == 0) return std::nullopt;
  return static_cast<uint8_t>(code);
}

// Segment length field: 2 bytes big-endian, counting itself.
std::optional<size_t> payload_size(FILE* stream) {
  const int high = std::fgetc(stream);
  const int low = std::fgetc(stream);
  if (high == EOF || low == EOF) return std::nullopt;
  // Example: bytes 0x00 0x10 give a length of 16 and a 14-byte payload; lengths 0 and 1 are
  // invalid.
  const size_t length = static_cast<size_t>(high) << 8 | static_cast<size_t>(low);
  if (length < 2) return std::nullopt;
  return length - 2;
}

// Has no bounds check, so callers must keep at + 1 inside the span. Example: bytes 0x01 0x12 read
// as 0x0112 big-endian and 0x1201 little-endian.
uint16_t read16(std::span<const uint8_t> bytes, size_t at, bool big_endian) {
  return big_endian ? static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1])
                    : static_cast<uint16_t>(bytes[at + 1] << 8 | bytes[at]);
}

uint32_t read32(std::span<const uint8_t> bytes, size_t at, bool big_endian) {
  const uint32_t first = read16(bytes, at, big_endian);
  const uint32_t second = read16(bytes, at + 2, big_endian);
  // In little-endian order the second half holds the high 16 bits.
  return big_endian ? first << 16 | second : second << 16 | first;
}

const MarkerSegment* first_exif(const JpegMetadata& metadata) {
  // Only the first Exif segment counts; later ones are ignored.
  const auto found = std::find_if(metadata.begin(), metadata.end(), is_exif);
  return found == metadata.end() ? nullptr : &*found;
}

}  // namespace

JpegMetadata read_jpeg_metadata(FILE* stream) {
  // Anything but 0xFF 0xD8 at the very start yields an empty result.
  if (std::fgetc(stream) != 0xFF || std::fgetc(stream) != kMarkerSoi) return {};
  JpegMetadata kept;
  size_t kept_bytes = 0;
  std::vector<uint8_t> data;
  for (;;) {
    const auto marker = next_marker(stream);
    // Segments after start-of-scan are never seen, since the coded data that follows it is not
    // parsed.
    if (!marker || *marker == kMarkerSos || *marker == kMarkerEoi) break;
    if (has_no_length(*marker)) continue;
    const auto size = payload_size(stream);
    // A broken length ends the scan but keeps the segments already collected.
    if (!size) break;
    // Every segment is read rather than skipped by a seek, so a length past
    // the end is caught at once; one is at most 65,533 bytes.
    data.resize(*size);
    if (std::fread(data.data(), 1, data.size(), stream) != data.size()) break;
    // The read buffer is reused for each segment; a segment that is not kept is dropped here.
    if (!is_kept(*marker, data)) continue;
    kept_bytes += data.size();
    // Passing the limit throws away every segment, not just the excess.
    if (kept_bytes > kMaxMetadataBytes) return {};
    kept.push_back(MarkerSegment{*marker, data});
  }
  return kept;
}

JpegMetadata read_jpeg_metadata(const std::string& path) {
  const FilePtr stream = open_for_reading(path.c_str());
  // A file that cannot be opened gives no segments, the same as one with no metadata.
  if (!stream) return {};
  return read_jpeg_metadata(stream.get());
}

bool is_exif(const MarkerSegment& segment) {
  return segment.marker == kMarkerApp1 && starts_with(segment.data, kExifId);
}

std::optional<ExifOrientation> find_exif_orientation(std::span<const uint8_t> exif) {
  // At least the 6-byte identifier plus the 8-byte TIFF header must be present.
  if (exif.size() < kExifId.size() + kTiffHeaderSize) return std::nullopt;
  const std::span<const uint8_t> tiff = exif.subspan(kExifId.size());
  // TIFF header: byte order "II" or "MM", 42, offset of the first IFD.
  bool big_endian = false;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    big_endian = true;
  } else if (tiff[0] != 'I' || tiff[1] != 'I') {
    return std::nullopt;
  }
  if (read16(tiff, 2, big_endian) != 42) return std::nullopt;
  // The IFD offset counts from the start of the TIFF header and is held in 64 bits, so adding 2
  // cannot wrap.
  const uint64_t ifd = read32(tiff, 4, big_endian);
  if (ifd + 2 > tiff.size()) return std::nullopt;
  // IFD: entry count, then 12-byte entries (tag, type, count, value). Only
  // the entries the block holds are looked at, and no link is followed.
  const uint64_t count = read16(tiff, static_cast<size_t>(ifd), big_endian);
  // Example: a 100-byte TIFF block with its IFD at 8 holds (100 - 8 - 2) / 12 = 7 whole entries,
  // so a declared count of 20 is cut to 7.
  const uint64_t present = (tiff.size() - ifd - 2) / kIfdEntrySize;
  for (uint64_t i = 0; i < std::min(count, present); ++i) {
    const size_t entry = static_cast<size_t>(ifd + 2 + i * kIfdEntrySize);
    if (read16(tiff, entry, big_endian) != kOrientationTag) continue;
    // An orientation entry of any other type or count ends the search without a result.
    if (read16(tiff, entry + 2, big_endian) != kTypeShort ||
        read32(tiff, entry + 4, big_endian) != 1)
      return std::nullopt;
    const int value = read16(tiff, entry + 8, big_endian);
    // TIFF defines orientations 1 to 8; any other value is rejected.
    if (value < 1 || value > 8) return std::nullopt;
    // The offset is measured from the start of the segment data. Example: with the IFD at 8, the
    // first entry is at 10 and its value at 6 + 10 + 8 = 24.
    return ExifOrientation{value, kExifId.size() + entry + 8, big_endian};
  }
  return std::nullopt;
}

std::optional<int> jpeg_orientation(const JpegMetadata& metadata) {
  const MarkerSegment* exif = first_exif(metadata);
  if (exif == nullptr) return std::nullopt;
  const auto orientation = find_exif_orientation(exif->data);
  if (!orientation) return std::nullopt;
  return orientation->value;
}

// Writes the value 1 in the segment's byte order, as 00 01 for big-endian and 01 00 for
// little-endian. The segment keeps its size, and nothing changes when there is no valid
// orientation entry.
void mark_upright(JpegMetadata& metadata) {
  const auto exif = std::find_if(metadata.begin(), metadata.end(), is_exif);
  if (exif == metadata.end()) return;
  const auto orientation = find_exif_orientation(exif->data);
  if (!orientation) return;
  uint8_t* value = exif->data.data() + orientation->offset;
  value[0] = orientation->big_endian ? 0 : 1;
  value[1] = orientation->big_endian ? 1 : 0;
}

}  // namespace pv
