/*
 * Loads and saves the current picture by format. JPEG and GIF loads go through open_picture. Targa
 * loads go through the view_save pipeline. JPEG, BMP and 8-bit GIF saves write to the open
 * descriptor. Every other save closes the descriptor and has the pipeline write the named file.
 */
#include "io/picture_io.h"

#include <unistd.h>

#include "core/options.h"
#include "formats/bmp/bmp_writer.h"
#include "formats/gif/gif_writer.h"
#include "io/output_file.h"
#include "io/picture_open.h"
#include "pipeline/jpeg_encode.h"
#include "pipeline/view_save.h"

namespace pv {

void load_picture(PictureFormat format, const std::string& file_name, bool preview,
                  PaletteFactory create_palette) {
  // Every format but Targa is handed to open_picture, which itself ignores formats other than JPEG
  // and GIF.
  if (format != PictureFormat::Targa) {
    open_picture(format, file_name, preview, create_palette);
    return;
  }
  // The old picture is freed before the pipeline fills current_picture(). complete_loaded_picture
  // then adds the palette and index header, as for the other loads.
  FreeAllocated(current_picture());
  view_save(file_name.c_str(), PictureFormat::Targa, SaveMode::Load, Quantize::Indexes,
            options().Dithering);
  complete_loaded_picture(create_palette);
}

bool save_picture(PictureFormat format, int handle, const std::string& file_name,
                  std::span<const MarkerSegment> metadata) {
  const Picture& picture = current_picture();
  switch (format) {
    case PictureFormat::Jpeg:
      save2jpg(handle, options().Optim, options().Quality, metadata);
      return true;
    case PictureFormat::WindowsBmp:
    case PictureFormat::Os2Bmp:
      // The third argument picks the BMP variant: 1 for OS/2, 0 for Windows.
      return save2bmp(picture, handle, format == PictureFormat::Os2Bmp ? 1 : 0);
    case PictureFormat::Gif:
      // A true-colour picture falls through to the pipeline below, which is asked for
      // Quantize::Indexes.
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
  view_save(file_name.c_str(), format, SaveMode::Save, Quantize::Indexes, options().Dithering);
  return true;
}

bool save_picture(PictureFormat format, const OutputFile& output) {
  return save_picture(format, output.descriptor(), output.write_path());
}

}  // namespace pv
