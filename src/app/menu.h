#pragma once
// The menu commands as one table per program: each row says where the item
// stands, its text, its number, what it does and when it is greyed or
// checked. The menu template, the dispatch of WM_COMMAND and every menu
// state are built from the table; the rows both programs have are written
// once here.

#include <span>

#include "platform/resources.h"
#include "platform/win_constants.h"
#include "platform/win_types.h"

namespace pv::app {

class MainWindow;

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

using CommandRun = void (*)(MainWindow& window);
using CommandState = bool (*)(const MainWindow& window);

struct CommandRow {
  const char* popup;  // the menu-bar title the item stands under
  const char* text;   // nullptr: a separator
  win::UINT id = 0;
  win::UINT initial = 0;  // MF_GRAYED, MF_CHECKED in the template
  CommandRun run = nullptr;
  CommandState greyed = nullptr;   // nullptr: its state is never changed
  CommandState checked = nullptr;  // nullptr: its mark is never changed
  // It reads the picture or changes how its file decodes, so a picture
  // shown from a reduced decode is decoded whole first.
  bool needs_picture = false;
};

// `row`, which needs the whole picture.
constexpr CommandRow on_picture(CommandRow row) {
  row.needs_picture = true;
  return row;
}

// The titles of the menu bar; the backspace puts Help at its right end.
inline constexpr const char* kFileMenu = "&File";
inline constexpr const char* kEditMenu = "&Edit";
inline constexpr const char* kOptionsMenu = "&Options";
inline constexpr const char* kHelpMenu = "\b&Help";

constexpr CommandRow separator(const char* popup) {
  return CommandRow{popup, nullptr};
}

// `row` doing `run` instead.
constexpr CommandRow with_run(CommandRow row, CommandRun run) {
  row.run = run;
  return row;
}

// What the rows both programs have do, and when they are greyed or checked.
void run_open(MainWindow& window);
void run_jpeg_options(MainWindow& window);
void run_memory_options(MainWindow& window);
void run_save_all_options(MainWindow& window);
void run_exit(MainWindow& window);
void run_eight_bit_bitmap(MainWindow& window);
void run_auto_resize(MainWindow& window);
void run_show_scrollbars(MainWindow& window);
void run_about(MainWindow& window);
bool display_has_palette(const MainWindow& window);
bool eight_bit_on(const MainWindow& window);
bool auto_resize_on(const MainWindow& window);
bool scroll_bars_on(const MainWindow& window);

// The rows both programs have.
inline constexpr CommandRow kOpenRow{kFileMenu, "&Open...", kOpen, 0, run_open};
inline constexpr CommandRow kJpegOptionsRow{kFileMenu, "&JPEG Options", kJpegOptions, 0,
                                            run_jpeg_options};
inline constexpr CommandRow kMemoryOptionsRow{kFileMenu, "&Memory Options", kMemoryOptions, 0,
                                              run_memory_options};
inline constexpr CommandRow kSaveAllOptionsRow{kFileMenu, "Save &All Options", kSaveAllOptions, 0,
                                               run_save_all_options};
inline constexpr CommandRow kExitRow{kFileMenu, "E&xit", kExit, 0, run_exit};
inline constexpr CommandRow kEightBitBitmapRow{
    kOptionsMenu,         "&8-bit Bitmap",     kEightBitBitmap, win::MF_GRAYED,
    run_eight_bit_bitmap, display_has_palette, eight_bit_on,    true};
inline constexpr CommandRow kAutoResizeRow{
    kOptionsMenu,    "&Auto-resize", kAutoResize,    win::MF_CHECKED,
    run_auto_resize, nullptr,        auto_resize_on, true};
inline constexpr CommandRow kShowScrollbarsRow{
    kOptionsMenu,        "&Show Scrollbars", kShowScrollbars, win::MF_GRAYED,
    run_show_scrollbars, auto_resize_on,     scroll_bars_on,  true};
inline constexpr CommandRow kAboutRow{kHelpMenu, "&About", kAbout, 0, run_about};

// The menu "picvane": a popup for each run of rows under one title.
win::MenuTemplate menu_template(std::span<const CommandRow> rows);

// A menu item's state flag: `when_on` where `on`, else `when_off`.
constexpr win::UINT menu_state(bool on, win::UINT when_on, win::UINT when_off) {
  return on ? when_on : when_off;
}

}  // namespace pv::app
