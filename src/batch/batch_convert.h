#pragma once
// Batch conversion: every GIF and Targa file of the name list becomes a
// JPEG beside it, one libjpeg compression run per file.

#include <cstdint>
#include <optional>
#include <string>

#include "core/picture_format.h"
#include "core/records.h"

namespace pv {

// Converts and empties the whole name list. The caption is kept and put
// back at the end; a click (stop_on_left_click) lets the current file
// finish and drops the rest. A fatal error ends the batch with FatalError.
void compress_files();

// What batch conversion makes of a source name, decided once per name.
struct BatchTarget {
  PictureFormat format;  // the source's: GIF or Targa
  std::string jpeg;      // the JPEG written beside it (jpeg_name_of)
};

// The target of a name whose extension is of a format batch conversion
// takes (".gif" or ".tga", in any case); none for any other name.
std::optional<BatchTarget> batch_target_of(const std::string& fname);

// Converts one file to its target's JPEG, with the Quality and Optim
// options. Errors end the run with FatalError.
void compress_one(const std::string& fname, const BatchTarget& target);
// The same for a name not decided yet; one that is not convertible is
// skipped silently.
void compress_one(const std::string& fname);

// `fname` with ".jpg" for its extension: CAT.GIF becomes CAT.jpg.
std::string jpeg_name_of(const std::string& fname);

// The batch's progress hook: "Picvane - Compressing NAME: ..." in the
// caption, and a click stops the batch.
void batch_progress_monitor(compress_info_ptr cinfo, int32_t loopcounter, int32_t looplimit);

}  // namespace pv
