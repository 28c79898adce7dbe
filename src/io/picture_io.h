#pragma once
// The open and save paths of the main window without their window work, so
// that every program loads and writes a picture the same way.

#include <cstdint>
#include <span>
#include <string>

#include "core/picture_format.h"
#include "io/picture_open.h"
#include "picture/jpeg_metadata.h"

namespace pv {

// As open_picture, Targa too.
void load_picture(PictureFormat format, const std::string& file_name, bool preview,
                  PaletteFactory create_palette);

// Writes the current picture in `format` to the open, empty file `handle`,
// named `file_name`, and closes it on every path; the GIF of a true-colour picture and Targa
// files are written again by name. A JPEG carries `metadata` after its JFIF
// header; the other formats have no place for it. False when a BMP could
// not be written completely (the user has been told); other failures end
// the run.
bool save_picture(PictureFormat format, int handle, const std::string& file_name,
                  std::span<const MarkerSegment> metadata = {});

class OutputFile;
// As above, into an output that open() has opened; commit() is the caller's.
bool save_picture(PictureFormat format, const OutputFile& output);

}  // namespace pv
