// Loads arbitrary bytes as a JPEG, GIF or Targa file, as the first byte
// chooses, turns a JPEG upright by its EXIF orientation, and saves the
// picture in every format, a JPEG with the metadata of its source: the
// display writer, the quantizer, the pipeline and every writer see what the
// readers let through.

#include <fcntl.h>
#include <unistd.h>

#include "edit/orientation.h"
#include "io/picture_io.h"
#include "jpeghost/errors.h"
#include "picture/picture.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  using pv::PictureFormat;
  static const PictureFormat kFormats[] = {PictureFormat::Jpeg, PictureFormat::Gif,
                                           PictureFormat::Targa};
  const PictureFormat format = kFormats[data[0] % 3];
  const bool preview = (data[0] & 0x80) != 0;
  const std::string input = pv::fuzz::as_file(data + 2, size - 2);
  if (pv::fuzz::declared_pixels(pv::letter_of(format), input) > pv::fuzz::kMaxPixels) return 0;
  pv::fuzz::apply_settings(data[1]);
  pv::options().Quality = static_cast<int16_t>((data[0] >> 2) % 101);
  try {
    pv::load_picture(format, input, preview, nullptr);
  } catch (const pv::FatalError&) {
    pv::FreeAllocated(pv::current_picture());
    return 0;
  }
  pv::JpegMetadata metadata;
  if (format == PictureFormat::Jpeg) {
    metadata = pv::read_jpeg_metadata(input);
    if (const auto orientation = pv::jpeg_orientation(metadata)) {
      pv::apply_orientation(pv::current_picture(), *orientation);
      pv::mark_upright(metadata);
    }
  }
  const std::string output = pv::fuzz::scratch_dir() + "/out";
  for (PictureFormat out : {PictureFormat::Jpeg, PictureFormat::WindowsBmp, PictureFormat::Os2Bmp,
                            PictureFormat::Gif, PictureFormat::Targa}) {
    const int handle = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (handle < 0) std::abort();
    try {
      pv::save_picture(out, handle, output, metadata);
    } catch (const pv::FatalError&) {
    }
  }
  pv::FreeAllocated(pv::current_picture());
  return 0;
}
