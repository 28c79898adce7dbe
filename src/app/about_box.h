#pragma once
// The About box: two centred lines and a button that closes it.

#include "platform/resources.h"
#include "platform/win_types.h"

namespace pv::app {

constexpr int kIdAboutTitle = 103;
constexpr int kIdAboutLine = 104;
constexpr int kIdAboutClose = 114;

win::DialogTemplate about_dialog_template(const char* title_line, const char* second_line);
void run_about_box(win::HINSTANCE instance, win::HWND owner);

}  // namespace pv::app
