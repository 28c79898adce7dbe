/*
 * Tests that read_jpeg_metadata keeps only comment, ICC, Exif and XMP marker segments, in file
 * order. It stops at the first scan, and on broken input it returns whatever it read before the
 * break. The tests also check that find_exif_orientation and jpeg_orientation read the Exif
 * orientation, and that mark_upright rewrites only that value to 1. The helpers build a payload
 * from a string, build a small encoded JPEG, and read metadata through an in-memory stream, so
 * every case is plain bytes in and a segment list out.
 */
#include "picture/jpeg_metadata.h"

#include <gtest/gtest.h>

#include <string_view>

#include "support/support.h"

namespace pv {
namespace {

// The iterators run over the whole view, so NULs inside a length-given string_view are copied too.
std::vector<uint8_t> bytes_of(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Only the marker byte and payload are stored; the tests compare these pairs directly with what
// the reader returns.
MarkerSegment segment(uint8_t marker, std::string_view text) {
  return MarkerSegment{marker, bytes_of(text)};
}

std::vector<uint8_t> small_jpeg() {
  return test::encode_jpeg(4, 4, test::JpegKind::Rgb, test::pattern(4, 4, 3));
}

JpegMetadata metadata_of(std::vector<uint8_t> bytes) {
  test::MemoryStream stream(std::move(bytes));
  return read_jpeg_metadata(stream.get());
}

// The fixture Exif block carries orientation 6; test::exif_segment(value) puts `value` there, as
// the orientation test relies on.
const MarkerSegment kExif = test::exif_segment(6);
// The explicit length 33 keeps the NUL that ends the 28-character identifier, followed by the
// 4-byte packet; a plain literal would stop at that NUL.
const MarkerSegment kXmp =
    segment(0xE1, std::string_view("http://ns.adobe.com/xap/1.0/\0<x/>", 33));
const MarkerSegment kXmpExtension =
    segment(0xE1, std::string_view("http://ns.adobe.com/xmp/extension/\0rest", 39));
// After the 12-byte identifier come a sequence number and a chunk count, so these two are chunk 1
// of 2 and chunk 2 of 2, 17 bytes each.
const MarkerSegment kIcc1 = segment(0xE2, std::string_view("ICC_PROFILE\0\x01\x02one", 17));
const MarkerSegment kIcc2 = segment(0xE2, std::string_view("ICC_PROFILE\0\x02\x02two", 17));
const MarkerSegment kComment = segment(0xFE, "made by a test");

// Lookalikes sit between the wanted segments: an APP1 that is neither Exif nor XMP, an APP2 that
// is not ICC, and an APP13. Only the six known kinds survive, in the order they appear in the
// file.
TEST(JpegMetadataTest, KeepsTheFourKindsInFileOrderAndNothingElse) {
  const MarkerSegment other_app1 = segment(0xE1, "NotExif");
  const MarkerSegment other_app2 = segment(0xE2, "FPXR\0");
  const MarkerSegment app13 = segment(0xED, "Photoshop 3.0");
  const auto bytes = test::with_segments(small_jpeg(), {kComment, kIcc1, other_app1, kExif, kIcc2,
                                                        app13, kXmp, other_app2, kXmpExtension});
  EXPECT_EQ(metadata_of(bytes), (JpegMetadata{kComment, kIcc1, kExif, kIcc2, kXmp, kXmpExtension}));
  // A bare encoded JPEG gives an empty result, so nothing the encoder writes counts as one of the
  // kinds.
  EXPECT_EQ(metadata_of(small_jpeg()), JpegMetadata{});
}

TEST(JpegMetadataTest, StopsAtTheFirstScan) {
  auto bytes = test::with_segments(small_jpeg(), {kComment});
  // A comment after the picture's data is not read.
  bytes.insert(bytes.end() - 2, {0xFF, 0xFE, 0x00, 0x04, 'n', 'o'});
  // The six bytes go just before the final two bytes, placing a COM segment (length 4, payload
  // "no") after the scan data; only the earlier comment comes back.
  EXPECT_EQ(metadata_of(bytes), JpegMetadata{kComment});
}

// Broken files give what came before the break, never an error.
TEST(JpegMetadataTest, BrokenStructureKeepsWhatCameBefore) {
  // SOI, then a COM whose length 5 counts its own two bytes plus "abc".
  const std::vector<uint8_t> start = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x05, 'a', 'b', 'c'};
  const MarkerSegment first = segment(0xFE, "abc");
  struct Case {
    const char* name;
    std::vector<uint8_t> tail;
    JpegMetadata expected;
  };
  // Fill 0xFF bytes and the length-less RST/TEM markers are stepped over. A length below 2, a
  // length running past the end, a cut length, a non-0xFF byte, a stuffed 0xFF00 or EOI each end
  // reading, so a valid segment after them is never seen.
  const Case cases[] = {
      {"ends after a segment", {}, {first}},
      {"fill bytes before a marker",
       {0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x03, 'd'},
       {first, segment(0xFE, "d")}},
      {"RST and TEM have no length",
       {0xFF, 0xD0, 0xFF, 0x01, 0xFF, 0xFE, 0x00, 0x02},
       {first, segment(0xFE, "")}},
      {"length below 2", {0xFF, 0xFE, 0x00, 0x01, 0xFF, 0xFE, 0x00, 0x03, 'd'}, {first}},
      {"length past the end", {0xFF, 0xFE, 0xFF, 0xFF, 'd', 'e'}, {first}},
      {"length cut in half", {0xFF, 0xFE, 0x00}, {first}},
      {"no marker where one belongs", {0x12, 0xFF, 0xFE, 0x00, 0x03, 'd'}, {first}},
      {"stuffed zero as a marker", {0xFF, 0x00, 0xFF, 0xFE, 0x00, 0x03, 'd'}, {first}},
      {"end of image", {0xFF, 0xD9, 0xFF, 0xFE, 0x00, 0x03, 'd'}, {first}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = start;
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(metadata_of(bytes), c.expected);
  }
  // Without SOI at the start nothing is read, even when a valid COM follows, as in the 'BM' case.
  EXPECT_EQ(metadata_of({0xFF}), JpegMetadata{});
  EXPECT_EQ(metadata_of({'B', 'M', 0xFF, 0xFE, 0x00, 0x03, 'd'}), JpegMetadata{});
  // The path overload turns an unopenable file into empty metadata rather than an error.
  EXPECT_EQ(read_jpeg_metadata(std::string("/nonexistent/x.jpg")), JpegMetadata{});
}

// 65533 is the largest payload, because the 16-bit length field (max 65535) includes its own 2
// bytes. `fits` whole segments stay within kMaxMetadataBytes and are kept. One more goes over the
// cap, and then the whole result is dropped instead of being cut short.
TEST(JpegMetadataTest, TooMuchMetadataKeepsNone) {
  const MarkerSegment largest{0xFE, std::vector<uint8_t>(65533, 'x')};
  const size_t fits = kMaxMetadataBytes / largest.data.size();
  std::vector<MarkerSegment> segments(fits, largest);
  EXPECT_EQ(metadata_of(test::with_segments(small_jpeg(), segments)).size(), fits);
  segments.push_back(largest);
  EXPECT_EQ(metadata_of(test::with_segments(small_jpeg(), segments)), JpegMetadata{});
}

TEST(JpegMetadataTest, OrientationOfEveryValueInBothByteOrders) {
  for (const bool big_endian : {false, true}) {
    for (int value = 1; value <= 8; ++value) {
      SCOPED_TRACE(testing::Message() << value << (big_endian ? " MM" : " II"));
      const MarkerSegment exif = test::exif_segment(value, big_endian);
      const auto found = find_exif_orientation(exif.data);
      ASSERT_TRUE(found);
      EXPECT_EQ(found->value, value);
      // The leading comment is skipped and the first Exif segment decides; the later one with
      // orientation 3 changes nothing.
      EXPECT_EQ(jpeg_orientation({kComment, exif, test::exif_segment(3)}), value);
      JpegMetadata metadata{kComment, exif};
      mark_upright(metadata);
      EXPECT_EQ(jpeg_orientation(metadata), 1);
      // Only the value changed.
      auto expected = exif.data;
      // found->offset points at the 2-byte SHORT value, so 1 is written as 01 00 in II order and
      // 00 01 in MM order.
      expected[found->offset] = big_endian ? 0 : 1;
      expected[found->offset + 1] = big_endian ? 1 : 0;
      EXPECT_EQ(metadata[1].data, expected);
    }
  }
  EXPECT_EQ(jpeg_orientation({kComment, kXmp}), std::nullopt);
}

// Offsets into the block that the base fixture puts: TIFF header at 6, IFD
// at 14 (count), orientation entry at 28 (tag, type at 30, count at 32,
// value at 36).
TEST(JpegMetadataTest, HostileOrMalformedExifHasNoOrientation) {
  // Each case writes bytes over a valid fixture at `at` and may truncate the block.
  // find_exif_orientation must then find nothing, and mark_upright must leave the bytes untouched.
  struct Case {
    const char* name;
    size_t at;
    std::vector<uint8_t> bytes;  // written over the fixture at `at`
    size_t keep;                 // bytes of the block kept; 0: all
  };
  // Only a SHORT with count 1 and a value from 1 to 8 is accepted. An IFD offset of 2^32 - 1 must
  // be rejected without wrapping. With keep 38 the 12-byte entry at 28 loses the last two bytes of
  // its 4-byte value field, so it counts as cut even though the SHORT itself is present.
  const Case cases[] = {
      {"value 0", 36, {0, 0}, 0},
      {"value 9", 36, {9, 0}, 0},
      {"value 0xFFFF", 36, {0xFF, 0xFF}, 0},
      {"type LONG", 30, {4, 0}, 0},
      {"two values", 32, {2, 0, 0, 0}, 0},
      {"byte order unknown", 6, {'I', 'M'}, 0},
      {"not 42", 8, {43, 0}, 0},
      {"IFD past the end", 10, {0xF0, 0, 0, 0}, 0},
      {"IFD offset 2^32 - 1", 10, {0xFF, 0xFF, 0xFF, 0xFF}, 0},
      {"IFD at the last byte", 10, {37, 0, 0, 0}, 0},
      {"count larger than the block, entry cut", 14, {0xFF, 0xFF}, 38},
      {"no IFD entries", 14, {0, 0}, 0},
      {"cut inside the TIFF header", 0, {}, 13},
      {"identifier only", 0, {}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = test::exif_segment(6).data;
    std::copy(c.bytes.begin(), c.bytes.end(), data.begin() + static_cast<ptrdiff_t>(c.at));
    if (c.keep != 0) data.resize(c.keep);
    EXPECT_EQ(find_exif_orientation(data), std::nullopt);
    JpegMetadata metadata{MarkerSegment{0xE1, data}};
    mark_upright(metadata);
    EXPECT_EQ(metadata[0].data, data);
  }
  // The entries a too-large count leaves in the block are still read.
  auto data = test::exif_segment(6).data;
  // A count of 0xFFFF is limited by the block's size, so the real orientation entry that does fit
  // is still found.
  data[14] = 0xFF;
  data[15] = 0xFF;
  ASSERT_TRUE(find_exif_orientation(data));
  EXPECT_EQ(find_exif_orientation(data)->value, 6);
}

}  // namespace
}  // namespace pv
