#pragma once
// A session on the test backend of the executable (the headless one, or the
// Qt one that checks the screen against the layer's state whenever the
// program waits) with one application window class whose procedure records
// every message and can be given extra behaviour.

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/session.h"
#include "platform/win_api.h"
#include "test_backend.h"

namespace pv::win::testing {

struct Received {
  HWND hwnd;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// A ceiling for work that must never take minutes: past it the test process
// ends by SIGALRM and the test fails. Healthy runs stay far below it.
class Ceiling {
 public:
  explicit Ceiling(unsigned seconds) { alarm(seconds); }
  ~Ceiling() { alarm(0); }
  Ceiling(const Ceiling&) = delete;
  Ceiling& operator=(const Ceiling&) = delete;
};

// Two number fields as the Resize dialog has them, the first with a label
// that marks W, and OK.
inline DialogTemplate sizes_dialog() {
  DialogTemplate dialog{"Sizes", "Sizes", 10, 10, 150, 60, 0, {}};
  dialog.controls = {
      {430, ControlKind::Static, "&Width", 50, 4, 40, 10, SS_LEFT},
      {431, ControlKind::Edit, "", 4, 4, 40, 12, WS_BORDER | WS_TABSTOP},
      {432, ControlKind::Edit, "", 4, 20, 40, 12, WS_BORDER | WS_TABSTOP},
      {IDOK, ControlKind::Button, "OK", 103, 40, 40, 12, BS_DEFPUSHBUTTON},
  };
  return dialog;
}

// Starts the fields at 800 and 450 and on OK reads them as "WIDTHxHEIGHT".
inline DialogProc sizes_procedure(std::string& sizes) {
  return [&sizes](HWND h, UINT message, WPARAM wParam, LPARAM) -> BOOL {
    if (message == WM_INITDIALOG) {
      SetDlgItemText(h, 431, "800");
      SetDlgItemText(h, 432, "450");
      return 1;
    }
    if (message == WM_COMMAND && wParam == IDOK) {
      char text[16];
      GetDlgItemText(h, 431, text, sizeof text);
      sizes = text;
      GetDlgItemText(h, 432, text, sizeof text);
      sizes += std::string("x") + text;
      EndDialog(h, 1);
    }
    return 0;
  };
}

class LayerTest : public ::testing::Test {
 protected:
  explicit LayerTest(DisplayDepth depth = DisplayDepth::TrueColor) : backend(depth) {
    WNDCLASS window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = [this](HWND hwnd, UINT message, WPARAM wParam,
                                      LPARAM lParam) -> LRESULT {
      received.push_back(Received{hwnd, message, wParam, lParam});
      if (on_message) {
        if (auto result = on_message(hwnd, message, wParam, lParam)) {
          return *result;
        }
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    };
    window_class.hCursor = LoadCursor(HINSTANCE{}, IDC_ARROW);
    window_class.hbrBackground = GetStockObject(BLACK_BRUSH);
    window_class.lpszClassName = "Test Window";
    RegisterClass(window_class);
  }

  HWND create_main(int width = 400, int height = 300, DWORD style = WS_OVERLAPPEDWINDOW,
                   HMENU menu = HMENU{}) {
    HWND hwnd = CreateWindow("test window", "Test", style, CW_USEDEFAULT, CW_USEDEFAULT, width,
                             height, HWND{}, menu, session.instance(), nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    return hwnd;
  }

  std::vector<Received> messages_of(UINT message) const {
    std::vector<Received> found;
    for (const Received& r : received) {
      if (r.message == message) {
        found.push_back(r);
      }
    }
    return found;
  }

  TestBackend backend;
  Session session{backend};
  std::vector<Received> received;
  // Handles a message itself when it returns a value; otherwise the default
  // processing runs.
  std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> on_message;
};

}  // namespace pv::win::testing
