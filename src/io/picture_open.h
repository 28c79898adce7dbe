#pragma once
// Opening JPEG and GIF files into the current picture, and the step that
// completes every load. Kept apart from the save paths and the Targa
// pipeline, so a program that only shows pictures links no writer.

#include <functional>
#include <memory>
#include <string>

#include "core/picture_format.h"
#include "picture/picture.h"

namespace pv {

// Turns a logical palette into the windowing layer's palette object.
using PaletteFactory = std::unique_ptr<PlatformObject> (*)(const LOGPALETTE& palette);

// Reads a GIF into the current picture; the file's own colour map makes it
// 8-bit whatever the 8-bit option says, and the option is left as it was.
void open_gif(const std::string& file_name);

// Decodes a JPEG into the current picture: a Preview decodes one pass
// without dithering, otherwise with the quantization options.
void open_jpeg(const std::string& file_name, bool preview);

// Releases the current picture, loads `file_name` in `format` (JPEG or GIF;
// any other does nothing) and completes it. `preview` is the Open dialog's
// Preview.
void open_picture(PictureFormat format, const std::string& file_name, bool preview,
                  PaletteFactory create_palette);

// Runs `load`, which replaces the current picture; when it fails, the
// picture held before is put back as it was and the error goes on.
void replace_or_keep(const std::function<void()>& load);

// Palette and index header for an 8-bit picture, pixel block unlocked,
// image_loaded set.
void complete_loaded_picture(PaletteFactory create_palette);

}  // namespace pv
