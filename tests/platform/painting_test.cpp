// Painting bottom-up DIBs into a window's surface through logical palettes,
// and the system palette's changes on 16-colour, 256-colour and true-colour
// displays.

#include <cstring>
#include <ostream>
#include <string>

#include "layer_fixture.h"

namespace pv::win {
// Names the depth in test listings instead of its bytes.
void PrintTo(DisplayDepth depth, std::ostream* out) {
  *out << (depth == DisplayDepth::TrueColor ? "TrueColor" : "Colors256");
}
}  // namespace pv::win

namespace pv::win::testing {
namespace {

// Checks that SetDIBitsToDevice with DIB_PAL_COLORS places a bottom-up 8-bit picture on a window's
// surface through a selected and realised logical palette, and how RealizePalette and
// WM_PALETTECHANGED report changes to the system palette. The fixtures build an 8 x 4 picture in
// which every byte equals its own offset, plus a 32-colour palette, so each expected pixel is the
// palette colour of an index that can be worked out. PaintTest runs on true-colour and 256-colour
// displays and paints either on a window DC or from a WM_PAINT handler. PaletteDeviceTest and its
// 16-colour subclass count changed entries, and TrueColorTest draws without a palette.
constexpr int kWidth = 8;
constexpr int kHeight = 4;

// An 8 x 4 picture with its index header; the byte at memory row r (counted
// from the bottom) and column c is r * 8 + c.
struct IndexedDib {
  // Zeroing the header first leaves every field not set below at zero. The index table maps DIB
  // index k to entry k of the selected palette, so each pixel byte names a palette entry directly.
  IndexedDib() {
    std::memset(&header, 0, sizeof header);
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = kWidth;
    header.bmiHeader.biHeight = kHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 8;
    for (int k = 0; k < kColorTableEntries; ++k) {
      header.bmiIndexes[k] = static_cast<uint16_t>(k);
    }
    // Byte i sits at memory row i / 8 and column i % 8, with row 0 being the bottom row on screen;
    // for example, byte 13 is row 1, column 5.
    for (int i = 0; i < kWidth * kHeight; ++i) {
      pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
  }
  // Inverts the fill above: value(2, 4) is 20, the byte at offset 20.
  static int value(int memory_row, int column) { return memory_row * kWidth + column; }

  BITMAPINFO_INDEXES header;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight);
};

// Packs a colour as 0xRRGGBB, the form the surface pixels are compared in; rgb(16, 32, 48) is
// 0x102030.
uint32_t rgb(int red, int green, int blue) {
  return (static_cast<uint32_t>(red) << 16) | (static_cast<uint32_t>(green) << 8) |
         static_cast<uint32_t>(blue);
}

// 32 colours, none of them a static colour; the other entries black.
struct TestPalette {
  // Only the first 32 entries get colours, one for each pixel value in the picture, and the memset
  // leaves the other entries black. Variant 1 runs red up and blue down (entry 31 is 224, 50,
  // 107), while any other variant gives a different set (entry 31 is 175, 180, 92), so a repaint
  // shows which palette it used.
  explicit TestPalette(int variant) {
    std::memset(&record, 0, sizeof record);
    record.palVersion = kPaletteVersion;
    record.palNumEntries = kColorTableEntries;
    for (int k = 0; k < kWidth * kHeight; ++k) {
      PALETTEENTRY& entry = record.palPalEntry[k];
      entry.peRed = static_cast<uint8_t>(variant == 1 ? 100 + 4 * k : 20 + 5 * k);
      entry.peGreen = static_cast<uint8_t>(variant == 1 ? 50 : 180);
      entry.peBlue = static_cast<uint8_t>(variant == 1 ? 200 - 3 * k : 30 + 2 * k);
    }
  }
  // Returns the colour entry k should show on the surface, packed the same way as rgb.
  uint32_t color(int k) const {
    const PALETTEENTRY& entry = record.palPalEntry[k];
    return rgb(entry.peRed, entry.peGreen, entry.peBlue);
  }

  LOGPALETTE record;
};

class PaintTest : public LayerTest, public ::testing::WithParamInterface<DisplayDepth> {
 protected:
  // Creates the main window and lets its creation messages run, then clears received so that
  // messages_of sees only what each test itself causes.
  PaintTest() : LayerTest(GetParam()) {
    hwnd = create_main();
    backend.dispatch_pending();
    received.clear();
  }

  const Surface& surface() const { return find_window(hwnd)->surface; }

  // Paints the whole picture through `palette` as a window procedure does.
  void paint_with(HPALETTE* palette) {
    // The palette is captured by pointer, so a test that stores a new handle in the same variable
    // gets it on the next WM_PAINT without installing the handler again. Only WM_PAINT is handled:
    // the handler selects and realises the palette before drawing, so the indexes resolve through
    // it, then draws all kHeight scan lines at the window origin.
    on_message = [this, palette](HWND h, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (message != WM_PAINT) {
        return std::nullopt;
      }
      PAINTSTRUCT paint;
      HDC hdc = BeginPaint(h, &paint);
      SelectPalette(hdc, *palette, 0);
      RealizePalette(hdc);
      SetMapMode(hdc, MM_TEXT);
      SetDIBitsToDevice(hdc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, dib.pixels.data(),
                        &dib.header.bmiHeader, DIB_PAL_COLORS);
      EndPaint(h, &paint);
      return 0;
    };
  }

  // Screen row y shows memory row kHeight - 1 - y because the DIB is bottom-up, so (0, 0) must
  // show entry 24 and (0, 3) entry 0. ASSERT_EQ stops at the first wrong pixel.
  void expect_picture_in(const TestPalette& palette) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        ASSERT_EQ(surface().at(x, y), palette.color(IndexedDib::value(kHeight - 1 - y, x)))
            << "at " << x << "," << y;
      }
    }
  }

  HWND hwnd;
  IndexedDib dib;
};

TEST_P(PaintTest, PartialSourceRectangleOfABottomUpDibLandsInPlace) {
  const TestPalette palette(1);
  HPALETTE hpal = CreatePalette(&palette.record);
  HDC hdc = GetDC(hwnd);
  SelectPalette(hdc, hpal, 0);
  RealizePalette(hdc);
  // Destination (2,1), 3 x 2, from source column 4 and source row 1 counted
  // from the bottom: the top destination row shows memory row 2.
  EXPECT_EQ(SetDIBitsToDevice(hdc, 2, 1, 3, 2, 4, 1, 0, kHeight, dib.pixels.data(),
                              &dib.header.bmiHeader, DIB_PAL_COLORS),
            kHeight);
  ReleaseDC(hwnd, hdc);

  // For a bottom-up DIB the source row is counted from the bottom, so the 2-row band is memory
  // rows 1 and 2, with row 2 on top. For example, (2, 1) must show entry value(2, 4) = 20 and (4,
  // 2) entry value(1, 6) = 14, with black around the 3 x 2 block. The returned kHeight is the scan
  // line count that was handed in.
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      const uint32_t expected =
          inside ? palette.color(IndexedDib::value(2 - (y - 1), 4 + (x - 2))) : 0;
      EXPECT_EQ(surface().at(x, y), expected) << "at " << x << "," << y;
    }
  }
}

TEST_P(PaintTest, ChangedPaletteAndInvalidationRepaintWithTheNewColors) {
  const TestPalette first(1);
  const TestPalette second(2);
  HPALETTE current = CreatePalette(&first.record);
  paint_with(&current);
  // This first paint erases (third argument 1) and then draws through the first palette.
  InvalidateRect(hwnd, nullptr, 1);
  backend.dispatch_pending();
  expect_picture_in(first);

  // Replaces the handle the paint handler reads through current. Realising the second palette on a
  // plain window DC is expected to change all 32 coloured system entries.
  DeleteObject(current);
  current = CreatePalette(&second.record);
  HDC hdc = GetDC(hwnd);
  SelectPalette(hdc, current, 0);
  const UINT changed = RealizePalette(hdc);
  ReleaseDC(hwnd, hdc);
  EXPECT_EQ(changed, 32u);
  // Invalidates without erasing, so the picture checked next must come wholly from the handler's
  // repaint through the new palette; the old pixels differ in every place.
  InvalidateRect(hwnd, nullptr, 0);
  backend.dispatch_pending();
  expect_picture_in(second);

  // The realisation told every top-level window, this one included.
  const std::vector<Received> changes = messages_of(WM_PALETTECHANGED);
  // The wParam of the last WM_PALETTECHANGED names the window whose realisation caused it.
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back().wParam, hwnd.value);
}

TEST_P(PaintTest, PaintingIsClippedToTheUpdateRectangle) {
  const TestPalette palette(1);
  HPALETTE hpal = CreatePalette(&palette.record);
  paint_with(&hpal);
  // Only the top-left 2 x 2 block is invalid, so the handler's full-size draw must be clipped to
  // it. (1, 1) shows memory row 2, column 1, which is entry 17, while (2, 0) and (0, 2) stay
  // black.
  const RECT corner{0, 0, 2, 2};
  InvalidateRect(hwnd, &corner, 0);
  backend.dispatch_pending();
  EXPECT_EQ(surface().at(1, 1), palette.color(IndexedDib::value(kHeight - 2, 1)));
  EXPECT_EQ(surface().at(2, 0), 0u);
  EXPECT_EQ(surface().at(0, 2), 0u);
}

TEST_P(PaintTest, ErasingPaintsTheClassBackgroundOverTheUpdateRegionOnly) {
  const TestPalette palette(1);
  HPALETTE hpal = CreatePalette(&palette.record);
  paint_with(&hpal);
  InvalidateRect(hwnd, nullptr, 0);
  backend.dispatch_pending();
  // With no handler, the next WM_PAINT draws nothing, so any change after it comes only from the
  // erase.
  on_message = nullptr;
  const RECT left_half{0, 0, 4, kHeight};
  // Erasing the left half with the class background turns (3, 0) black, while (4, 0) keeps its
  // earlier pixel, entry value(3, 4) = 28.
  InvalidateRect(hwnd, &left_half, 1);
  backend.dispatch_pending();
  EXPECT_EQ(surface().at(3, 0), 0u);
  EXPECT_EQ(surface().at(4, 0), palette.color(IndexedDib::value(kHeight - 1, 4)));
}

TEST_P(PaintTest, ScanLineBandDrawsOnlyTheRowsHandedOver) {
  const TestPalette palette(1);
  HPALETTE hpal = CreatePalette(&palette.record);
  HDC hdc = GetDC(hwnd);
  SelectPalette(hdc, hpal, 0);
  RealizePalette(hdc);
  // Memory rows 1 and 2 only, so the bits start at row 1.
  EXPECT_EQ(SetDIBitsToDevice(hdc, 0, 0, kWidth, kHeight, 0, 0, 1, 2, dib.pixels.data() + kWidth,
                              &dib.header.bmiHeader, DIB_PAL_COLORS),
            2);
  ReleaseDC(hwnd, hdc);
  // Memory rows 3 and 0 were not handed over, so screen rows 0 and 3 stay black. Row 2 lands on
  // screen row 1 (entry 16) and row 1 on screen row 2 (entry 8), their places in the full 4-row
  // picture. The return of 2 is the number of scan lines drawn.
  EXPECT_EQ(surface().at(0, 0), 0u);
  EXPECT_EQ(surface().at(0, 1), palette.color(IndexedDib::value(2, 0)));
  EXPECT_EQ(surface().at(0, 2), palette.color(IndexedDib::value(1, 0)));
  EXPECT_EQ(surface().at(0, 3), 0u);
}

// Names each instantiation after its depth, so the generated test names end in TrueColor or
// Colors256.
INSTANTIATE_TEST_SUITE_P(Displays, PaintTest,
                         ::testing::Values(DisplayDepth::TrueColor, DisplayDepth::Colors256),
                         [](const auto& row) {
                           return std::string(row.param == DisplayDepth::TrueColor ? "TrueColor"
                                                                                   : "Colors256");
                         });

class PaletteDeviceTest : public LayerTest {
 protected:
  // Defaults to a 256-colour display and, like PaintTest, clears received once the window exists.
  explicit PaletteDeviceTest(DisplayDepth depth = DisplayDepth::Colors256) : LayerTest(depth) {
    hwnd = create_main();
    backend.dispatch_pending();
    received.clear();
  }

  // Selects palette into a fresh window DC, in the foreground unless background is nonzero,
  // realises it, and returns the count of system entries RealizePalette reports as changed.
  UINT realise(HPALETTE palette, BOOL background = 0) {
    HDC hdc = GetDC(hwnd);
    SelectPalette(hdc, palette, background);
    const UINT changed = RealizePalette(hdc);
    ReleaseDC(hwnd, hdc);
    return changed;
  }

  HWND hwnd;
};

TEST_F(PaletteDeviceTest, RealisingReportsTheSystemEntriesThatChanged) {
  const TestPalette first(1);
  const TestPalette second(2);
  HPALETTE one = CreatePalette(&first.record);
  HPALETTE two = CreatePalette(&second.record);
  // Realising the same palette again changes nothing, and so does a background realisation, while
  // switching palettes in the foreground replaces 32 entries each time. Only the three
  // realisations that changed entries are expected to broadcast WM_PALETTECHANGED.
  EXPECT_EQ(realise(one), 32u);
  EXPECT_EQ(realise(one), 0u);
  EXPECT_EQ(realise(two, 1), 0u);  // in the background nothing changes
  EXPECT_EQ(realise(two), 32u);
  EXPECT_EQ(realise(one), 32u);
  EXPECT_EQ(messages_of(WM_PALETTECHANGED).size(), 3u);

  received.clear();
  // A change from outside the program arrives with wParam 0, naming none of its windows. Realising
  // the program's palette afterwards is expected to report 5 changed entries, the size of that
  // outside change.
  input::foreign_palette_change(5);
  ASSERT_EQ(messages_of(WM_PALETTECHANGED).size(), 1u);
  EXPECT_EQ(messages_of(WM_PALETTECHANGED)[0].wParam, 0u);
  EXPECT_EQ(realise(one), 5u);
}

TEST_F(PaletteDeviceTest, AnswersToAPaletteChangeRealiseInTheBackground) {
  const TestPalette first(1);
  const TestPalette second(2);
  HPALETTE mine = CreatePalette(&first.record);
  HPALETTE other_palette = CreatePalette(&second.record);
  // A second top-level window, so that each realisation notifies a window other than the one that
  // caused it.
  HWND other = create_main();
  // Each window takes the system palette back whenever another changed it.
  on_message = [&](HWND h, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    // A window ignores a change it caused itself; otherwise it realises its own palette again in
    // the foreground.
    if (message != WM_PALETTECHANGED || wParam == h.value) {
      return std::nullopt;
    }
    HDC hdc = GetDC(h);
    SelectPalette(hdc, h == hwnd ? mine : other_palette, 0);
    RealizePalette(hdc);
    ReleaseDC(h, hdc);
    return 0;
  };
  EXPECT_EQ(realise(mine), 32u);
  HDC hdc = GetDC(other);
  SelectPalette(hdc, other_palette, 0);
  EXPECT_EQ(RealizePalette(hdc), 32u);
  ReleaseDC(other, hdc);
  EXPECT_EQ(realise(other_palette), 0u);
}

class SixteenColorTest : public PaletteDeviceTest {
 protected:
  SixteenColorTest() : PaletteDeviceTest(DisplayDepth::Colors16) {}
};

TEST_F(SixteenColorTest, ColorsShowAsTheNearestFixedColorAndNothingIsRealised) {
  LOGPALETTE record{};
  record.palVersion = kPaletteVersion;
  record.palNumEntries = 2;
  record.palPalEntry[0] = PALETTEENTRY{250, 5, 5, 0};
  record.palPalEntry[1] = PALETTEENTRY{100, 100, 110, 0};
  HPALETTE palette = CreatePalette(&record);
  EXPECT_EQ(realise(palette), 0u);
  EXPECT_TRUE(messages_of(WM_PALETTECHANGED).empty());

  IndexedDib dib;
  HDC hdc = GetDC(hwnd);
  SelectPalette(hdc, palette, 0);
  SetDIBitsToDevice(hdc, 0, 0, 2, 1, 0, kHeight - 1, 0, kHeight, dib.pixels.data(),
                    &dib.header.bmiHeader, DIB_PAL_COLORS);
  ReleaseDC(hwnd, hdc);
  // The top row is memory row 3: pixel values 24 and 25, beyond the palette.
  const Surface& surface = find_window(hwnd)->surface;
  EXPECT_EQ(surface.at(0, 0), 0u);

  // Every row becomes 0, 1, 0, 1 and so on, so the bottom row's first two pixels name the two
  // palette entries. (250, 5, 5) is expected to show as 0xFF0000 and (100, 100, 110) as 0x808080.
  for (int i = 0; i < kWidth * kHeight; ++i) {
    dib.pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 2);
  }
  hdc = GetDC(hwnd);
  SelectPalette(hdc, palette, 0);
  SetDIBitsToDevice(hdc, 0, 0, 2, 1, 0, 0, 0, kHeight, dib.pixels.data(), &dib.header.bmiHeader,
                    DIB_PAL_COLORS);
  ReleaseDC(hwnd, hdc);
  EXPECT_EQ(surface.at(0, 0), 0xFF0000u);
  EXPECT_EQ(surface.at(1, 0), 0x808080u);
}

using TrueColorTest = LayerTest;

TEST_F(TrueColorTest, TwentyFourBitRowsAreBlueGreenRedAndStoredBottomUp) {
  HWND hwnd = create_main();
  BITMAPINFO_INDEXES header{};
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = 4;
  header.bmiHeader.biHeight = 2;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 24;
  // Each 4-pixel row at 3 bytes per pixel is 12 bytes, already a multiple of 4, so rows follow one
  // another without padding.
  std::vector<uint8_t> pixels(2 * 12, 0);
  pixels[0] = 0x30;  // bottom row, pixel 0: blue, green, red
  pixels[1] = 0x20;
  pixels[2] = 0x10;
  pixels[12 + 3 * 3 + 2] = 0xFF;  // top row, pixel 3: red
  HDC hdc = GetDC(hwnd);
  SetDIBitsToDevice(hdc, 10, 20, 4, 2, 0, 0, 0, 2, pixels.data(), &header.bmiHeader,
                    DIB_PAL_COLORS);
  ReleaseDC(hwnd, hdc);
  const Surface& surface = find_window(hwnd)->surface;
  // The destination origin is (10, 20) and the bottom row draws at y 21. The colours come from the
  // bytes themselves even though DIB_PAL_COLORS is passed.
  EXPECT_EQ(surface.at(10, 21), 0x102030u);
  EXPECT_EQ(surface.at(13, 20), 0xFF0000u);
  EXPECT_EQ(surface.at(10, 20), 0u);
}

TEST_F(TrueColorTest, WithoutAPaletteIndexesSelectTheStaticColors) {
  HWND hwnd = create_main();
  IndexedDib dib;
  // Offset of memory row 3, which is the top row on screen.
  const size_t top_row = (kHeight - 1) * kWidth;
  dib.pixels[top_row] = 9;
  dib.pixels[top_row + 1] = 19;
  dib.pixels[top_row + 2] = 20;
  // No palette is selected into this DC. Indexes 9 and 19 are expected to show 0xA6CAF0 and white,
  // and index 20 black.
  HDC hdc = GetDC(hwnd);
  SetDIBitsToDevice(hdc, 0, 0, 3, 1, 0, kHeight - 1, 0, kHeight, dib.pixels.data(),
                    &dib.header.bmiHeader, DIB_PAL_COLORS);
  ReleaseDC(hwnd, hdc);
  const Surface& surface = find_window(hwnd)->surface;
  EXPECT_EQ(surface.at(0, 0), 0xA6CAF0u);
  EXPECT_EQ(surface.at(1, 0), 0xFFFFFFu);
  EXPECT_EQ(surface.at(2, 0), 0u);
}

}  // namespace
}  // namespace pv::win::testing
