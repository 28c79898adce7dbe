#pragma once
// The user's settings, with their defaults. The options file and dialogs
// fill them; the core reads them when a run starts.

#include <cstdint>
#include <string>

namespace pv {

struct Options {
  int16_t Dithering = 1;
  int16_t TwoPassQuant = 1;
  char FileFormat = 'j';
  char SaveFileFormat = 'j';
  int16_t Optim = 1;
  int16_t Quality = 75;
  int16_t ShowScrollBars = 0;
  int16_t AutoResize = 1;
  int16_t Use_8bitBm = 0;
  int16_t sshow_looping = 0;
  int16_t use_tmpfile = 0;  // 0 "Available memory", else "Temporary file"
  std::string TempPath;     // the work directory until the options say otherwise
};

Options& options();

}  // namespace pv
