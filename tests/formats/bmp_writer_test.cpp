/*
 * Tests save2bmp by saving 5 x 3 pictures in the 8-bit and 24-bit, Windows and OS/2 variants and
 * reading the files back. Header fields are checked at fixed little-endian offsets, along with the
 * colour table entry layout. The pixel bytes must equal the picture's stored block, padding
 * included. A second test writes to /dev/full and expects one message box, a busy on/off pair and
 * a closed descriptor.
 */
#include "formats/bmp/bmp_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "picture/picture.h"
#include "support/support.h"

namespace pv {
namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened to uint32_t before the shift by 24, so it never lands in the sign bit
  // of an int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// A picture as the display writer builds it: 16 colours used, rows marked
// by their number so the row order shows in the file.
Picture make_picture(int32_t width, int32_t height, int bits) {
  Picture p = test::blank_picture(width, height, bits);
  for (int k = 0; k < 16; ++k) {
    // The reserved byte is set to 9 so the table check can show the writer puts 0 there itself.
    p.pDibInfo->bmiColors[k] = RGBQUAD{uint8_t(k * 16), uint8_t(k), uint8_t(255 - k), 9};
  }
  const int bytes_per_pixel = bits / 8;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width * bytes_per_pixel; ++x)
      p.row(y)[x] = uint8_t(y * 16 + x);
  }
  return p;
}

std::vector<uint8_t> save(const Picture& p, int16_t os2) {
  test::ScratchDir dir;
  const auto path = dir.path() / "out.bmp";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_TRUE(save2bmp(p, fd, os2));
  return test::read_file(path);
}

// The pixel offset is 14 + 40 + 256 * 4 = 1078 for the Windows palette and 14 + 40 + 256 * 3 = 822
// for the OS/2 one. 24-bit files have no table and start pixels at 54. The info header size is 40
// in all four variants.
TEST(BmpWriterTest, LayoutOfEveryVariant) {
  const struct {
    const char* name;
    int bits;
    int16_t os2;
    uint32_t pixel_offset;
    int entry_size;
  } cases[] = {
      {"8-bit Windows", 8, 0, 1078, 4},
      {"8-bit OS/2", 8, 1, 822, 3},
      {"24-bit Windows", 24, 0, 54, 0},
      {"24-bit OS/2", 24, 1, 54, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture p = make_picture(5, 3, c.bits);
    const std::vector<uint8_t> file = save(p, c.os2);
    // Row length in bytes: 8 padded pixels times 1 byte, or times 3 bytes.
    const uint32_t stride = c.bits == 8 ? 8 : 24;
    ASSERT_EQ(file.size(), c.pixel_offset + stride * 3);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(le32(file, 2), file.size());
    EXPECT_EQ(le32(file, 6), 0u);
    EXPECT_EQ(le32(file, 10), c.pixel_offset);
    EXPECT_EQ(le32(file, 14), 40u);
    EXPECT_EQ(le32(file, 18), 8u);  // the padded width
    EXPECT_EQ(le32(file, 22), 3u);
    EXPECT_EQ(le16(file, 26), 1);
    EXPECT_EQ(le16(file, 28), c.bits);
    EXPECT_EQ(le32(file, 34), stride * 3);
    // Entries are written blue, green, red. 4-byte entries end in 0 even though the picture's
    // reserved bytes hold 9.
    for (int k = 0; c.entry_size != 0 && k < 256; ++k) {
      const size_t at = 54 + static_cast<size_t>(k * c.entry_size);
      const RGBQUAD q = p.pDibInfo->bmiColors[k];
      EXPECT_EQ(file[at], q.rgbBlue);
      EXPECT_EQ(file[at + 1], q.rgbGreen);
      EXPECT_EQ(file[at + 2], q.rgbRed);
      if (c.entry_size == 4) {
        EXPECT_EQ(file[at + 3], 0) << "entry " << k;
      }
    }
    // Pixel bytes are the block as stored: the bottom row first, padding included.
    EXPECT_EQ(file[c.pixel_offset], 2 * 16);
    EXPECT_TRUE(std::equal(file.begin() + c.pixel_offset, file.end(), p.hpixels.data()));
  }
}

TEST(BmpWriterTest, FullDiskIsReportedAndTheFileClosed) {
  test::RecordingHost recorder;
  ScopedHost scoped(recorder);
  const Picture p = make_picture(640, 480, 24);
  // Opening /dev/full succeeds, but every write to it fails for lack of space.
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(save2bmp(p, fd, 0));
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text, "Unable to write to output file!");
  EXPECT_EQ(recorder.boxes[0].caption, "");
  EXPECT_EQ(recorder.boxes[0].icon, BoxIcon::Information);
  EXPECT_EQ(recorder.busy_calls, (std::vector<bool>{true, false}));
  // F_GETFD returns -1 on a descriptor that is no longer open.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed
}

}  // namespace
}  // namespace pv
