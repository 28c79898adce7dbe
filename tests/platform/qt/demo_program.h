#pragma once
// A small program written against the windowing layer only, as the desktop
// programs are: a window with a menu whose client area shows an 8-bit
// picture through its palette on a black background. "Name..." runs a dialog
// and puts the typed name into the caption; "Keep..." asks with a message
// box and adds the answer; "Exit" closes the window and ends the loop.

#include <cstdint>
#include <vector>

#include "core/dib.h"
#include "platform/session.h"

namespace pv::win::demo {

constexpr UINT kNameCommand = 101;
constexpr UINT kKeepCommand = 102;
constexpr UINT kExitCommand = 103;
constexpr UINT kGreyedCommand = 104;
constexpr UINT kCheckedCommand = 105;
constexpr UINT kAboutCommand = 110;
constexpr int kNameEdit = 201;

// The picture: bmWidth x bmHeight pixels, 16 colours in bands.
constexpr int kPictureWidth = 96;
constexpr int kPictureHeight = 64;

class DemoProgram {
 public:
  explicit DemoProgram(Session& session);

  HWND window() const { return hwnd_; }
  // Gets and dispatches messages until the quit message; returns its code.
  int run();

  // The colour the picture has at (x, y), counted from its top left corner.
  uint32_t expected_color(int x, int y) const;

 private:
  LRESULT procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void paint(HWND hwnd);

  Session& session_;
  HWND hwnd_;
  HPALETTE palette_;
  LOGPALETTE palette_record_{};
  BITMAPINFO_INDEXES header_{};
  std::vector<uint8_t> pixels_;  // bottom-up rows
};

}  // namespace pv::win::demo
