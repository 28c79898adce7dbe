#pragma once
// The open and save paths of the main window without their window work, so
// that every program loads and writes a picture the same way.

#include <cstdint>
#include <memory>
#include <string>

#include "picture/picture.h"

namespace pv {

// Turns a logical palette into the windowing layer's palette object.
using PaletteFactory = std::unique_ptr<PlatformObject> (*)(const LOGPALETTE& palette);

// Releases the current picture, loads `file_name` in `format` ('j' JPEG,
// 'g' GIF) and
// completes it: palette and index header for an 8-bit picture, pixel block
// unlocked, image_loaded set. `preview` is the Open dialog's Preview.
void load_picture(char format, const std::string& file_name, bool preview,
                  PaletteFactory create_palette);

// Writes the current picture in `format` ('b' Windows BMP, 'o' OS/2 BMP,
// 'g' GIF from an 8-bit picture) to the open, empty file `handle` and
// closes it. False when the file could not
// be written completely (the user has been told).
bool save_picture(char format, int handle);

// The formats this build can open and save.
bool can_load(char format);
bool can_save(char format);

}  // namespace pv
