#pragma once
// The "HSV_RGB" dialog: three sliders with a live preview, for the HSV
// adjustment and for the colour balance of the current picture.

#include <cstdint>

#include "platform/resources.h"
#include "platform/win_types.h"

namespace pv::shell {

constexpr int kIdSliderLabel = 414;  // 414 to 416
constexpr int kIdSliderValue = 417;  // 417 to 419
constexpr int kIdSlider = 420;       // 420 to 422

win::DialogTemplate color_dialog_template();

// The dialog's state kept between runs: the sliders' last values and bounds.
struct ColorDialogMemory {
  int16_t comp[3] = {0, 0, 0};
  int16_t comp_min[3] = {0, 0, 0};
  int16_t comp_max[3] = {0, 0, 0};
};

// Runs the dialog on the current picture, for HSV adjustment when
// HSV_selected is 1 and for colour balance when it is 0. The preview goes to
// `main_window`. Ends with 1 after OK, with 0 after Cancel or when there was
// no memory for the unadjusted copy.
int run_color_dialog(win::HINSTANCE instance, win::HWND main_window, int16_t HSV_selected,
                     ColorDialogMemory& memory);

}  // namespace pv::shell
