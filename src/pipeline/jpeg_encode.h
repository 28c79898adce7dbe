#pragma once
// Saving the current picture as a JPEG (JFIF) file through libjpeg's
// compressor, with the picture reader as its row source.

#include <cstdint>
#include <cstdio>
#include <span>

#include "core/records.h"
#include "picture/jpeg_metadata.h"

namespace pv {

// `hFile2` is an open, empty file; it is closed on return. `metadata` is
// written after the JFIF header; without it the file is as it always was.
// Errors end the run.
void save2jpg(int hFile2, int16_t Optim, int16_t Quality,
              std::span<const MarkerSegment> metadata = {});

// One compression run into `output`: the reader installed in `cinfo`
// delivers the rows, top row first; c_ui_method_selection runs after its
// input_init. Errors end the run.
void jpeg_compress(compress_info_ptr cinfo, FILE* output, int quality, bool optimize,
                   std::span<const MarkerSegment> metadata = {});

// Runs once the reader has reported its rows: grey input makes a grey file.
void c_ui_method_selection(compress_info_ptr cinfo);

}  // namespace pv
