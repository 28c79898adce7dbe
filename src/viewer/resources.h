#pragma once
// picvanev's menu and dialogs as data, and its command numbers: the
// numbers of the full program's items that the viewer keeps.

#include "platform/resources.h"
#include "platform/win_types.h"

namespace pv::viewer {

enum Command : win::UINT {
  kEightBitBitmap = 83,
  kAutoResize = 84,
  kShowScrollbars = 88,
  kOpen = 90,
  kSaveAllOptions = 92,
  kJpegOptions = 93,
  kMemoryOptions = 94,
  kExit = 95,
  kAbout = 96,
};

win::MenuTemplate picvanev_menu();
// The shared Open dialog without its TARGA button, the format group shrunk
// around JPEG and GIF.
win::DialogTemplate viewer_open_dialog_template();

void add_resources(win::ResourceTable& resources);

}  // namespace pv::viewer
