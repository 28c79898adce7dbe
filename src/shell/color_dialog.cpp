/*
 * Runs a three-slider dialog that applies HSV or colour-balance offsets to the current picture,
 * with a live preview in the main window. init_dialog sets each slider's range and keeps the
 * unadjusted colours. An 8-bit picture gets a working palette copied from its DIB colour table;
 * any other gets a pixel copy through PixelAdjustment::begin. Each scroll stores a value in
 * ColorDialogMemory::comp, and apply_adjustment rebuilds the preview from the unadjusted colours.
 * finish then writes the result back or restores the original. The ColorDialog record lasts one
 * DialogBox call, while the memory belongs to the caller.
 */
#include "shell/color_dialog.h"

#include <algorithm>
#include <string>

#include "app/view.h"
#include "edit/color.h"
#include "picture/picture.h"
#include "platform/win_api.h"

namespace pv::shell {

using namespace pv::win;

namespace {

// The step for a click in the bar's trough on either side of the thumb.
constexpr int kPageStep = 10;

struct ModeTexts {
  const char* title;
  const char* labels[3];
};

constexpr ModeTexts kHsvTexts = {"HSV Adjustment", {"Hue", "Saturation", "Brightness"}};
constexpr ModeTexts kBalanceTexts = {"Color Balance", {"Red", "Green", "Blue"}};

struct ColorDialog {
  ColorDialog(HWND window, ColorMode adjustment, ColorDialogMemory& kept, Picture& current)
      : main_window(window), mode(adjustment), memory(kept), picture(current) {}

  HWND main_window;
  ColorMode mode;
  ColorDialogMemory& memory;
  Picture& picture;
  LOGPALETTE npPal{};            // working palette of an 8-bit picture
  PixelAdjustment hpixels2;      // unadjusted pixels of a 24-bit picture
  bool pixels_kept = false;      // hpixels2 holds the copy
  // Starts at zero, like comp after init_dialog, so an all-zero set is never applied.
  int16_t shown[3] = {0, 0, 0};  // the offsets the picture shows now
};

// Puts the picture's palette on the display and repaints the window, also
// when the new colours need no new system entries: the picture's indexes
// then map to other entries all the same.
void realise_preview(const ColorDialog& dialog) {
  // Selected with 0 as its third argument, so the palette is realised as a foreground palette. The
  // GetDC here is paired with the ReleaseDC at the end.
  const HDC hdc = GetDC(dialog.main_window);
  SelectPalette(hdc, app::palette_handle(dialog.picture), 0);
  RealizePalette(hdc);
  InvalidateRect(dialog.main_window, nullptr, 0);
  ReleaseDC(dialog.main_window, hdc);
}

// Every application starts from the unadjusted colours, so the same offsets
// give the same picture: an unchanged set is not recomputed.
void apply_adjustment(ColorDialog& dialog) {
  const int16_t* comp = dialog.memory.comp;
  // With comp {5,0,0} and shown {0,0,0} the sets differ and the colours are recomputed; dropping
  // the thumb back where it was costs nothing.
  if (std::equal(comp, comp + 3, dialog.shown)) return;
  std::copy(comp, comp + 3, dialog.shown);
  ColorOffsets offsets;
  offsets.mode = dialog.mode;
  std::copy(comp, comp + 3, offsets.comp);
  if (dialog.picture.is_8bit()) {
    // Reads the untouched colour table and writes the working palette, so the table changes only
    // when OK stores it in finish.
    adjust_palette(offsets, dialog.picture.pDibInfo->bmiColors, dialog.npPal.palPalEntry);
    dialog.picture.hPal = app::create_layer_palette(dialog.npPal);
    realise_preview(dialog);
    return;
  }
  // A 24-bit picture has no palette to realise, so invalidating the window is enough.
  dialog.hpixels2.apply(offsets);
  InvalidateRect(dialog.main_window, nullptr, 0);
}

void init_dialog(HWND hDlg, ColorDialog& dialog) {
  const ModeTexts& texts = dialog.mode == ColorMode::Hsv ? kHsvTexts : kBalanceTexts;
  SetWindowText(hDlg, texts.title);
  const ColorRange range = color_range(dialog.mode);
  ColorDialogMemory& m = dialog.memory;
  for (int k = 0; k < 3; ++k) {
    SetDlgItemText(hDlg, kIdSliderLabel + k, texts.labels[k]);
    m.comp_min[k] = range.comp_min[k];
    m.comp_max[k] = range.comp_max[k];
    // Every run starts its sliders at 0; only the bounds follow the mode.
    m.comp[k] = 0;
    SetDlgItemText(hDlg, kIdSliderValue + k, "0");
    const HWND bar = GetDlgItem(hDlg, kIdSlider + k);
    SetScrollRange(bar, SB_CTL, m.comp_min[k], m.comp_max[k], 0);
    SetScrollPos(bar, SB_CTL, 0, 1);
  }
  if (dialog.picture.is_8bit()) {
    dialog.npPal.palVersion = kPaletteVersion;
    dialog.npPal.palNumEntries = kColorTableEntries;
    const RGBQUAD* table = dialog.picture.pDibInfo->bmiColors;
    for (int i = 0; i < kColorTableEntries; ++i)
      dialog.npPal.palPalEntry[i] =
          PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    return;
  }
  dialog.pixels_kept = dialog.hpixels2.begin(dialog.picture);
  // When no copy could be made, the dialog ends with 0 before it is shown. pixels_kept stays
  // false, so finish will not restore anything.
  if (!dialog.pixels_kept) EndDialog(hDlg, 0);
}

void on_scroll(HWND hDlg, WPARAM code, LPARAM lParam, ColorDialog& dialog) {
  const HWND bar{high_word(lParam)};
  const int k = GetDlgCtrlID(bar) - kIdSlider;
  // Scroll bars other than the three sliders, with ids 420 to 422, are ignored.
  if (k < 0 || k > 2) return;
  ColorDialogMemory& m = dialog.memory;
  int value = m.comp[k];
  switch (code) {
    case SB_LINEUP:
      value -= 1;
      break;
    case SB_LINEDOWN:
      value += 1;
      break;
    case SB_PAGEUP:
      value -= kPageStep;
      break;
    case SB_PAGEDOWN:
      value += kPageStep;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      // Cast to int16_t, so a position below zero comes through signed: 0xFFF6 gives -10.
      value = static_cast<int16_t>(low_word(lParam));
      break;
    default:
      break;
  }
  m.comp[k] = static_cast<int16_t>(value);
  SetScrollPos(bar, SB_CTL, m.comp[k], 1);
  SetDlgItemText(hDlg, kIdSliderValue + k, std::to_string(m.comp[k]).c_str());
  // While the thumb is dragged only the number follows it.
  if (code == SB_THUMBTRACK) return;
  // The number keeps the unclamped value until the next scroll message.
  m.comp[k] = std::clamp(m.comp[k], m.comp_min[k], m.comp_max[k]);
  // If comp_max is 100, LINEDOWN at 100 shows "101" and stores 101, then clamps back to 100, so
  // the preview stays unchanged.
  apply_adjustment(dialog);
}

// OK on an 8-bit picture writes the working palette into the colour table. Cancel rebuilds the
// palette from that table, which was never touched. pixels_kept is cleared after keep or restore.
void finish(HWND hDlg, ColorDialog& dialog, bool keep) {
  if (dialog.picture.is_8bit()) {
    if (keep) {
      store_palette(dialog.npPal.palPalEntry, dialog.picture.pDibInfo->bmiColors);
    } else {
      const LogPalettePtr original = MAKEDIBPALETTE(dialog.picture.pDibInfo);
      // If no palette can be made from the table, hPal is left null.
      dialog.picture.hPal = original ? app::create_layer_palette(*original) : nullptr;
      realise_preview(dialog);
    }
  } else if (dialog.pixels_kept) {
    if (keep) {
      dialog.hpixels2.keep();
    } else {
      dialog.hpixels2.restore();
      InvalidateRect(dialog.main_window, nullptr, 0);
    }
    dialog.pixels_kept = false;
  }
  EndDialog(hDlg, keep ? 1 : 0);
}

BOOL RGBHSVDLGPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam, ColorDialog& dialog) {
  switch (message) {
    case WM_INITDIALOG:
      init_dialog(hDlg, dialog);
      return 1;
    case WM_HSCROLL:
      on_scroll(hDlg, wParam, lParam, dialog);
      return 1;
    case WM_COMMAND:
      // Any command other than OK or Cancel is left to the default handling.
      if (wParam != IDOK && wParam != IDCANCEL) return 0;
      finish(hDlg, dialog, wParam == IDOK);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

DialogTemplate color_dialog_template() {
  DialogTemplate dialog{"HSV_RGB", "HSV Adjustment", 20, 20, 204, 90, kDialogStyle, {}};
  for (int k = 0; k < 3; ++k) {
    // Rows are 18 units apart, at y 10, 28 and 46. WS_GROUP on the first slider and on OK splits
    // the tab order into sliders and buttons.
    const int y = 10 + 18 * k;
    dialog.controls.push_back(
        {kIdSliderLabel + k, ControlKind::Static, "", 6, y + 1, 44, 8, SS_LEFT});
    dialog.controls.push_back({kIdSlider + k, ControlKind::ScrollBar, "", 52, y, 114, 10,
                               SBS_HORZ | WS_TABSTOP | (k == 0 ? WS_GROUP : 0)});
    dialog.controls.push_back(
        {kIdSliderValue + k, ControlKind::Static, "0", 170, y + 1, 26, 8, SS_RIGHT});
  }
  dialog.controls.push_back(
      {IDOK, ControlKind::Button, "Ok", 46, 68, 40, 14, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP});
  dialog.controls.push_back(
      {IDCANCEL, ControlKind::Button, "Cancel", 118, 68, 40, 14, BS_PUSHBUTTON | WS_TABSTOP});
  return dialog;
}

int run_color_dialog(HINSTANCE instance, HWND main_window, int16_t HSV_selected,
                     ColorDialogMemory& memory) {
  ColorDialog dialog(main_window, HSV_selected != 0 ? ColorMode::Hsv : ColorMode::Balance, memory,
                     current_picture());
  // Returns the value passed to EndDialog: 1 after OK, 0 otherwise.
  return DialogBox(instance, "HSV_RGB", main_window,
                   [&dialog](HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
                     return RGBHSVDLGPROC(hDlg, message, wParam, lParam, dialog);
                   });
}

}  // namespace pv::shell
