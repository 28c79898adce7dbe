/*
 * Loads JPEG and GIF files into the shared current picture and finishes every load the same way.
 * open_picture frees the old picture, dispatches by format, then calls complete_loaded_picture.
 * replace_or_keep wraps a load so that the earlier picture survives if the load throws.
 */
#include "io/picture_open.h"

#include <utility>

#include "core/options.h"
#include "picture/jpeg_decode.h"
#include "pipeline/gif_view.h"

namespace pv {

namespace {

// The option is forced for the load only, and put back even when it fails.
class EightBitForLoad {
 public:
  // Saves Use_8bitBm and forces it to 1; the destructor restores it, so a throwing view_gif still
  // leaves the option unchanged.
  EightBitForLoad() : old_flag_(options().Use_8bitBm) { options().Use_8bitBm = 1; }
  ~EightBitForLoad() { options().Use_8bitBm = old_flag_; }
  EightBitForLoad(const EightBitForLoad&) = delete;
  EightBitForLoad& operator=(const EightBitForLoad&) = delete;

 private:
  int16_t old_flag_;
};

}  // namespace

void open_gif(const std::string& file_name) {
  // A named local lives across view_gif, whereas a temporary would restore the option before the
  // read.
  EightBitForLoad eight_bit;
  view_gif(file_name.c_str());
}

void open_jpeg(const std::string& file_name, bool preview) {
  if (preview) {
    make_DIB(file_name.c_str(), 0, 0);
  } else {
    make_DIB(file_name.c_str(), options().TwoPassQuant, options().Dithering);
  }
}

void open_picture(PictureFormat format, const std::string& file_name, bool preview,
                  PaletteFactory create_palette) {
  if (format != PictureFormat::Jpeg && format != PictureFormat::Gif) return;
  FreeAllocated(current_picture());
  if (format == PictureFormat::Gif) {
    open_gif(file_name);
  } else {
    open_jpeg(file_name, preview);
  }
  complete_loaded_picture(create_palette);
}

void replace_or_keep(const std::function<void()>& load) {
  // The current picture is empty while load runs. The kept one is moved back only on exception;
  // otherwise it is dropped on return.
  Picture kept = std::exchange(current_picture(), Picture{});
  try {
    load();
  } catch (...) {
    current_picture() = std::move(kept);
    throw;
  }
}

void complete_loaded_picture(PaletteFactory create_palette) {
  Picture& picture = current_picture();
  if (picture.is_8bit()) {
    if (create_palette != nullptr) {
      if (auto palette = MAKEDIBPALETTE(picture.pDibInfo)) picture.hPal = create_palette(*palette);
    }
    picture.hbmInfo = MAKEINDEXHEADER(picture.pDibInfo);
    // pDibInfoPAL points into hbmInfo's storage, valid until hbmInfo is reassigned.
    picture.pDibInfoPAL = reinterpret_cast<BITMAPINFO_INDEXES*>(picture.hbmInfo.data());
  }
  picture.pixels = nullptr;
  picture.image_loaded = 1;
}

}  // namespace pv
