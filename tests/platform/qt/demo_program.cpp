/*
 * Implements the demo program. It adds its menu and name dialog to the session's resources, builds
 * a 16-colour logical palette and a 96 x 64 8-bit bottom-up banded picture, then registers a
 * window class whose procedure forwards to procedure, and creates and shows the window. procedure
 * paints the part of the picture under the update rectangle through the palette and realises the
 * palette again on WM_QUERYNEWPALETTE. It also runs the dialog and message box for the menu
 * commands, and posts the quit message on WM_DESTROY, which ends run.
 */
#include "demo_program.h"

#include <algorithm>
#include <string>

#include "platform/win_api.h"

namespace pv::win::demo {
namespace {

constexpr int kColors = 16;

// Sixteen colours well apart, none a static colour of the system palette.
PALETTEENTRY color_of(int index) {
  // Red rises by 14 per index, from 30 to 240, so all 16 entries differ in red; for example, index
  // 3 is (72, 73, 90).
  return PALETTEENTRY{static_cast<uint8_t>(30 + 14 * index),
                      static_cast<uint8_t>(index % 2 == 0 ? 200 - 9 * index : 40 + 11 * index),
                      static_cast<uint8_t>(index % 3 == 0 ? 90 : 250 - 13 * index), 0};
}

// Bands 12 pixels wide, shifted by one colour every 8 rows from the top.
int index_at(int x, int top_row) {
  // Adds the column band x / 12 to the row band top_row / 8: at x 25 and top row 17 the index is 2
  // + 2 = 4. In the 96 x 64 picture the sum reaches at most 7 + 7 = 14, so the modulo never wraps
  // there.
  return (x / 12 + top_row / 8) % kColors;
}

void add_resources(ResourceTable& resources) {
  MenuTemplate menu{"Demo", {}};
  menu.items.push_back({"&File",
                        0,
                        0,
                        {{"&Name...", kNameCommand, 0, {}},
                         {"&Keep...", kKeepCommand, 0, {}},
                         {"", 0, MF_SEPARATOR, {}},
                         {"&Greyed", kGreyedCommand, MF_GRAYED, {}},
                         {"&Checked", kCheckedCommand, MF_CHECKED, {}},
                         {"", 0, MF_SEPARATOR, {}},
                         {"E&xit", kExitCommand, 0, {}}}});
  // The end-to-end test expects this title to sit at the right end of the menu bar and read
  // "&Help".
  menu.items.push_back({"\b&Help", 0, 0, {{"&About", kAboutCommand, 0, {}}}});
  resources.add_menu(menu);

  DialogTemplate dialog{"Name", "Your name", 20, 20, 140, 60, 0, {}};
  dialog.controls = {
      {100, ControlKind::Static, "&Name:", 6, 8, 30, 10, SS_LEFT},
      {kNameEdit, ControlKind::Edit, "", 40, 6, 92, 12, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
      {IDOK, ControlKind::Button, "OK", 36, 36, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {IDCANCEL, ControlKind::Button, "Cancel", 84, 36, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  resources.add_dialog(dialog);
}

}  // namespace

DemoProgram::DemoProgram(Session& session) : session_(session) {
  add_resources(session.resources());

  palette_record_.palVersion = kPaletteVersion;
  palette_record_.palNumEntries = kColors;
  for (int i = 0; i < kColors; ++i) {
    palette_record_.palPalEntry[i] = color_of(i);
  }
  palette_ = CreatePalette(&palette_record_);

  header_.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header_.bmiHeader.biWidth = kPictureWidth;
  header_.bmiHeader.biHeight = kPictureHeight;
  header_.bmiHeader.biPlanes = 1;
  header_.bmiHeader.biBitCount = 8;
  for (int k = 0; k < kColorTableEntries; ++k) {
    header_.bmiIndexes[k] = static_cast<uint16_t>(k);
  }
  pixels_.resize(static_cast<size_t>(kPictureWidth) * kPictureHeight);
  // row counts memory rows from the bottom, so top_row turns it into the row from the top that
  // index_at expects; memory row 0 holds top row 63.
  for (int row = 0; row < kPictureHeight; ++row) {
    const int top_row = kPictureHeight - 1 - row;
    for (int x = 0; x < kPictureWidth; ++x) {
      pixels_[static_cast<size_t>(row) * kPictureWidth + static_cast<size_t>(x)] =
          static_cast<uint8_t>(index_at(x, top_row));
    }
  }

  WNDCLASS window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  // The procedure captures this, so the DemoProgram must stay alive and in place for as long as
  // the window can receive messages.
  window_class.lpfnWndProc = [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return procedure(hwnd, message, wParam, lParam);
  };
  window_class.hCursor = LoadCursor(HINSTANCE{}, IDC_ARROW);
  // The black class brush is the background the end-to-end test expects around the picture.
  window_class.hbrBackground = GetStockObject(BLACK_BRUSH);
  window_class.lpszMenuName = "demo";
  window_class.lpszClassName = "Demo";
  RegisterClass(window_class);
  // The end-to-end test requires the client area of this 300 x 200 window to exceed the picture by
  // at least 8 pixels each way.
  hwnd_ = CreateWindow("Demo", "Demo", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 300, 200,
                       HWND{}, HMENU{}, session.instance(), nullptr);
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
}

int DemoProgram::run() {
  MSG msg;
  while (GetMessage(&msg, HWND{}, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  // Once GetMessage returns 0, msg holds the quit message, whose wParam is the code passed to
  // PostQuitMessage: 0 from WM_DESTROY.
  return static_cast<int>(msg.wParam);
}

// Uses the same 0xRRGGBB packing as the surface and screenshot comparisons; y counts from the top,
// matching index_at's top_row.
uint32_t DemoProgram::expected_color(int x, int y) const {
  const PALETTEENTRY entry = color_of(index_at(x, y));
  return (static_cast<uint32_t>(entry.peRed) << 16) | (static_cast<uint32_t>(entry.peGreen) << 8) |
         entry.peBlue;
}

LRESULT DemoProgram::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      paint(hwnd);
      return 0;
    // Realises the palette and repaints only if system entries changed; the returned 1 or 0
    // reports whether any did.
    case WM_QUERYNEWPALETTE: {
      HDC hdc = GetDC(hwnd);
      SelectPalette(hdc, palette_, 0);
      const UINT changed = RealizePalette(hdc);
      ReleaseDC(hwnd, hdc);
      if (changed > 0) {
        InvalidateRect(hwnd, nullptr, 0);
      }
      return changed > 0 ? 1 : 0;
    }
    case WM_COMMAND:
      switch (wParam) {
        case kNameCommand: {
          std::string typed;
          // The dialog procedure returns 1 only for WM_INITDIALOG until OK or Cancel arrives. It
          // reads the edit on both, but ends the dialog with 1 only for OK, so only OK sets the
          // caption.
          auto name_dialog = [&typed](HWND dialog, UINT msg, WPARAM w, LPARAM) -> BOOL {
            if (msg != WM_COMMAND || (w != IDOK && w != IDCANCEL)) {
              return msg == WM_INITDIALOG ? 1 : 0;
            }
            char name[64];
            // The 64-byte buffer bounds the name that GetDlgItemText copies.
            GetDlgItemText(dialog, kNameEdit, name, sizeof name);
            typed = name;
            EndDialog(dialog, w == IDOK ? 1 : 0);
            return 1;
          };
          if (DialogBox(session_.instance(), "name", hwnd, name_dialog) == 1) {
            SetWindowText(hwnd, ("Demo - " + typed).c_str());
          }
          return 0;
        }
        case kKeepCommand: {
          const int answer =
              MessageBox(hwnd, "Keep the picture?", "Demo", MB_YESNO | MB_ICONQUESTION);
          char caption[128];
          GetWindowText(hwnd, caption, sizeof caption);
          // Appends the answer to the current caption; for example, "Demo - Ada" becomes "Demo -
          // Ada, dropped" after No.
          SetWindowText(
              hwnd, (std::string(caption) + (answer == IDYES ? ", kept" : ", dropped")).c_str());
          return 0;
        }
        case kExitCommand:
          // WM_CLOSE is not handled here, so it reaches DefWindowProc through the default branch.
          SendMessage(hwnd, WM_CLOSE, 0, 0);
          return 0;
        default:
          return 0;
      }
    case WM_DESTROY:
      // The quit code 0 is what run returns.
      DeleteObject(palette_);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// Only the part of the picture inside the update rectangle is copied.
void DemoProgram::paint(HWND hwnd) {
  RECT update;
  // The update rectangle is read before BeginPaint, which validates the update region.
  GetUpdateRect(hwnd, &update, 0);
  PAINTSTRUCT paint;
  HDC hdc = BeginPaint(hwnd, &paint);
  // Clips the update rectangle to the picture, so an update lying wholly to the right of or below
  // the picture draws nothing.
  const int right = std::min(update.right, kPictureWidth);
  const int bottom = std::min(update.bottom, kPictureHeight);
  if (update.left < right && update.top < bottom) {
    SelectPalette(hdc, palette_, 0);
    RealizePalette(hdc);
    SetMapMode(hdc, MM_TEXT);
    // ySrc counts from the bottom of the bottom-up DIB. For an update of (10, 20)-(50, 40) it is
    // 64 - 40 = 24, so memory rows 24 to 43, which are top rows 39 to 20, land on screen rows 20
    // to 39.
    SetDIBitsToDevice(hdc, update.left, update.top, right - update.left, bottom - update.top,
                      update.left, kPictureHeight - bottom, 0, kPictureHeight, pixels_.data(),
                      &header_.bmiHeader, DIB_PAL_COLORS);
  }
  EndPaint(hwnd, &paint);
}

}  // namespace pv::win::demo
