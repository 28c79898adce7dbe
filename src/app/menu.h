#pragma once
// The command numbers of the menus and the items they are built from. Each
// program's menu holds some of the commands; the numbers are shared.

#include "platform/resources.h"
#include "platform/win_types.h"

namespace pv::app {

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

win::MenuItemTemplate item(const char* text, win::UINT id, win::UINT flags = 0);
win::MenuItemTemplate separator();

// A menu item's state flag: `when_on` where `on`, else `when_off`.
constexpr win::UINT menu_state(bool on, win::UINT when_on, win::UINT when_off) {
  return on ? when_on : when_off;
}

}  // namespace pv::app
