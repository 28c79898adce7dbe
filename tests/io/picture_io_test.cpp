#include "io/picture_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "jpeghost/errors.h"
#include "picture/picture.h"
#include "support/support.h"

namespace pv {
namespace {

class PictureIoTest : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_program_state(); }
  void TearDown() override { test::reset_program_state(); }

  test::ScratchDir dir;
  test::RecordingHost recorder;
  ScopedHost scoped{recorder};
};

// Every save takes the handle over and closes it, whether it writes the
// file, fails with a box, or ends the run.
TEST_F(PictureIoTest, EverySaveClosesItsHandle) {
  const PictureFormat formats[] = {PictureFormat::Jpeg, PictureFormat::WindowsBmp,
                                   PictureFormat::Os2Bmp, PictureFormat::Gif, PictureFormat::Targa};
  for (const int bits : {8, 24}) {
    for (const PictureFormat format : formats) {
      for (const bool full_disk : {false, true}) {
        SCOPED_TRACE(testing::Message() << bits << "-bit, format " << letter_of(format)
                                        << (full_disk ? ", full disk" : ""));
        current_picture() = test::blank_picture(7, 5, bits);
        current_picture().image_loaded = 1;
        const std::filesystem::path out =
            full_disk ? std::filesystem::path("/dev/full") : dir.path() / "out";
        const int handle = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(handle, 0);
        const bool bmp = format == PictureFormat::WindowsBmp || format == PictureFormat::Os2Bmp;
        if (!full_disk) {
          EXPECT_TRUE(save_picture(format, handle, out.string()));
          EXPECT_GT(std::filesystem::file_size(out), 18u);
        } else if (bmp) {
          EXPECT_FALSE(save_picture(format, handle, out.string()));
        } else {
          EXPECT_THROW(save_picture(format, handle, out.string()), FatalError);
        }
        EXPECT_EQ(::fcntl(handle, F_GETFD), -1) << "the handle was left open";
        test::reset_program_state();
      }
    }
  }
}

// Kept metadata follows the JFIF header the encoder writes, each segment
// as it was and in its order; without it the file is what it always was.
TEST_F(PictureIoTest, JpegCarriesMetadataAfterItsJfifHeader) {
  // The largest segment a marker can hold: an ICC chunk of 65,533 bytes.
  std::vector<uint8_t> icc(65533, 7);
  std::memcpy(icc.data(), "ICC_PROFILE\0\1\1", 14);
  const JpegMetadata metadata = {
      MarkerSegment{0xFE, {'h', 'i'}}, test::exif_segment(1, true), MarkerSegment{0xE2, icc},
      MarkerSegment{0xE1,
                    {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e',
                     '.', 'c', 'o', 'm', '/', 'x', 'a', 'p', '/', '1', '.', '0', '/', 0}}};
  const auto save = [&](const std::string& name, std::span<const MarkerSegment> kept) {
    current_picture() = test::blank_picture(7, 5, 24);
    current_picture().image_loaded = 1;
    const std::filesystem::path out = dir.path() / name;
    const int handle = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_TRUE(save_picture(PictureFormat::Jpeg, handle, out.string(), kept));
    test::reset_program_state();
    return test::read_file(out);
  };
  const auto plain = save("plain.jpg", {});
  const auto kept = save("kept.jpg", metadata);
  test::MemoryStream stream(kept);
  EXPECT_EQ(read_jpeg_metadata(stream.get()), metadata);
  // The same file with the segments put after the JFIF header.
  EXPECT_EQ(kept, test::with_segments(plain, metadata));
}

}  // namespace
}  // namespace pv
