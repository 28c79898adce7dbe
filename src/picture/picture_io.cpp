/*
 * Routes the main window's open and save to the one decoder and the BMP writer this build has:
 * JPEG in, Windows or OS/2 BMP out.
 */
#include "picture/picture_io.h"

#include "core/options.h"
#include "formats/bmp/bmp_writer.h"
#include "picture/jpeg_decode.h"

namespace pv {

bool can_load(char format) {
  return format == 'j';
}

bool can_save(char format) {
  return format == 'b' || format == 'o';
}

void load_picture(char format, const std::string& file_name, bool preview,
                  PaletteFactory create_palette) {
  if (!can_load(format))
    return;
  Picture& picture = current_picture();
  FreeAllocated(picture);
  if (preview) {
    make_DIB(file_name.c_str(), 0, 0);
  } else {
    // A preview passes 0 for both two-pass quantization and dithering; a full load takes both from
    // the options.
    make_DIB(file_name.c_str(), options().TwoPassQuant, options().Dithering);
  }
  // make_DIB decides the depth, so only after it can is_8bit tell whether a palette and an index
  // header are needed.
  if (picture.is_8bit()) {
    if (create_palette != nullptr) {
      if (auto palette = MAKEDIBPALETTE(picture.pDibInfo))
        picture.hPal = create_palette(*palette);
    }
    picture.hbmInfo = MAKEINDEXHEADER(picture.pDibInfo);
    picture.pDibInfoPAL = reinterpret_cast<BITMAPINFO_INDEXES*>(picture.hbmInfo.data());
  }
  picture.pixels = nullptr;
  picture.image_loaded = 1;
}

bool save_picture(char format, int handle) {
  if (format == 'b' || format == 'o') {
    // 'o' asks save2bmp for the OS/2 form, 'b' for the Windows one.
    return save2bmp(current_picture(), handle, format == 'o' ? 1 : 0);
  }
  return false;
}

}  // namespace pv
