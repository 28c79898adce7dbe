#include "io/picture_io.h"

#include <unistd.h>

#include "core/options.h"
#include "formats/bmp/bmp_writer.h"
#include "formats/gif/gif_writer.h"
#include "picture/jpeg_decode.h"
#include "pipeline/gif_view.h"
#include "pipeline/jpeg_encode.h"
#include "pipeline/view_save.h"

namespace pv {

namespace {

// GIF pictures are always 8-bit: the option is forced for the load only,
// and put back even when the load fails.
class EightBitForLoad {
 public:
  EightBitForLoad() : old_flag_(options().Use_8bitBm) { options().Use_8bitBm = 1; }
  ~EightBitForLoad() { options().Use_8bitBm = old_flag_; }
  EightBitForLoad(const EightBitForLoad&) = delete;
  EightBitForLoad& operator=(const EightBitForLoad&) = delete;

 private:
  int16_t old_flag_;
};

}  // namespace

bool can_load(PictureFormat format) {
  return format == PictureFormat::Jpeg || format == PictureFormat::Gif ||
         format == PictureFormat::Targa;
}

void load_picture(PictureFormat format, const std::string& file_name, bool preview,
                  PaletteFactory create_palette) {
  if (!can_load(format)) return;
  Picture& picture = current_picture();
  FreeAllocated(picture);
  if (format == PictureFormat::Gif) {
    EightBitForLoad eight_bit;
    view_gif(file_name.c_str());
  } else if (format == PictureFormat::Targa) {
    view_save(file_name.c_str(), PictureFormat::Targa, 0, 1, options().Dithering);
  } else if (preview) {
    make_DIB(file_name.c_str(), 0, 0);
  } else {
    make_DIB(file_name.c_str(), options().TwoPassQuant, options().Dithering);
  }
  if (picture.is_8bit()) {
    if (create_palette != nullptr) {
      if (auto palette = MAKEDIBPALETTE(picture.pDibInfo)) picture.hPal = create_palette(*palette);
    }
    picture.hbmInfo = MAKEINDEXHEADER(picture.pDibInfo);
    picture.pDibInfoPAL = reinterpret_cast<BITMAPINFO_INDEXES*>(picture.hbmInfo.data());
  }
  picture.pixels = nullptr;
  picture.image_loaded = 1;
}

bool save_picture(PictureFormat format, int handle, const std::string& file_name) {
  const Picture& picture = current_picture();
  switch (format) {
    case PictureFormat::Jpeg:
      save2jpg(handle, options().Optim, options().Quality);
      return true;
    case PictureFormat::WindowsBmp:
    case PictureFormat::Os2Bmp:
      return save2bmp(picture, handle, format == PictureFormat::Os2Bmp ? 1 : 0);
    case PictureFormat::Gif:
      if (picture.is_8bit()) {
        save2gif(picture, handle);
        return true;
      }
      break;
    case PictureFormat::Targa:
      break;
  }
  // The pipeline writes the file again by its name; the handle is not used.
  close(handle);
  view_save(file_name.c_str(), format, 1, 1, options().Dithering);
  return true;
}

}  // namespace pv
