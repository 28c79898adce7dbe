#pragma once
// picvane's menu and dialogs as data, and its command numbers.

#include "platform/resources.h"
#include "platform/win_types.h"

namespace pv::shell {

enum Command : win::UINT {
  kRotate = 80,
  kFlipHorizontal = 81,
  kFlipVertical = 82,
  kEightBitBitmap = 83,
  kAutoResize = 84,
  kResize = 85,
  kBatchConversion = 86,
  kSlideshow = 87,
  kShowScrollbars = 88,
  kCycleSlideshow = 89,
  kOpen = 90,
  kSave = 91,
  kSaveAllOptions = 92,
  kJpegOptions = 93,
  kMemoryOptions = 94,
  kExit = 95,
  kAbout = 96,
  kHsvAdjustment = 97,
  kColorBalance = 98,
};

constexpr win::UINT kFirstCommand = kRotate;
constexpr win::UINT kLastCommand = kColorBalance;

win::MenuTemplate picvane_menu();
win::DialogTemplate save_dialog_template();

// Every menu and dialog of the program, the shared ones included.
void add_resources(win::ResourceTable& resources);

}  // namespace pv::shell
