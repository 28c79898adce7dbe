#pragma once
// The "Resize" dialog: the current size, the new size typed by the user,
// and the resize itself on OK.

#include "platform/resources.h"
#include "platform/win_types.h"

namespace pv::shell {

constexpr int kIdCurrentWidthLabel = 107;
constexpr int kIdCurrentWidth = 510;
constexpr int kIdCurrentHeightLabel = 109;
constexpr int kIdCurrentHeight = 511;
constexpr int kIdNewWidthLabel = 103;
constexpr int kIdNewWidth = 520;
constexpr int kIdNewHeightLabel = 104;
constexpr int kIdNewHeight = 521;

win::DialogTemplate resize_dialog_template();

// Runs the dialog on the current picture. Ends with 1 once the picture has
// been resized, with 0 after Cancel or when there was no memory.
int run_resize_dialog(win::HINSTANCE instance, win::HWND owner);

}  // namespace pv::shell
