// picvane's Edit menu: rotate, the flips, the Resize dialog and the HSV and
// Color Balance dialog, checked on the picture, the window and the screen,
// and against picvane-convert's edits.

#include <cstdlib>
#include <cstring>

#include "app/file_dialogs.h"
#include "app/menu.h"
#include "core/block.h"
#include "edit/color.h"
#include "edit/resize.h"
#include "picture_helpers.h"
#include "shell/color_dialog.h"
#include "shell/picvane_window.h"
#include "shell/resize_dialog.h"
#include "shell/resources.h"
#include "support/desktop_fixture.h"
#include "support/support.h"

namespace pv::shell::testing {
namespace {

using namespace pv::desktop_testing;
using ShellTest = DesktopTest<PicvaneWindow>;

using namespace pv::win;
using namespace pv::app;

// These are the six commands that need a picture: the tests expect them enabled once a picture is
// loaded and without effect when none is.
constexpr UINT kEditCommands[] = {kHsvAdjustment,  kColorBalance, kRotate,
                                  kFlipHorizontal, kFlipVertical, kResize};

// biSizeImage counts padded rows, so the copy holds the padding bytes as stored.
std::vector<uint8_t> pixel_bytes() {
  const Picture& p = current_picture();
  const uint8_t* first = p.hpixels.data();
  return {first, first + p.pDibInfo->bmiHeader.biSizeImage};
}

// The read always takes kColorTableEntries entries, even for a 24-bit picture, where the tests
// only compare it with an earlier read.
std::vector<RGBQUAD> color_table() {
  const RGBQUAD* table = current_picture().pDibInfo->bmiColors;
  return {table, table + kColorTableEntries};
}

bool same_table(const std::vector<RGBQUAD>& a, const std::vector<RGBQUAD>& b) {
  // RGBQUAD has no equality operator, so entries are compared as bytes. b must hold at least as
  // many entries as a.
  return std::memcmp(a.data(), b.data(), a.size() * sizeof(RGBQUAD)) == 0;
}

std::string dialog_text(int id) {
  char text[64];
  GetDlgItemText(top_level_windows().front(), id, text, sizeof text);
  return text;
}

std::string window_text(HWND hwnd) {
  char text[64];
  GetWindowText(hwnd, text, sizeof text);
  return text;
}

// Fixture with one 230x150 picture in Targa form and, through picvane-convert, in GIF form, so the
// tests cover a 24-bit and an 8-bit source.
class EditTest : public ShellTest {
 protected:
  void SetUp() override {
    // Wide enough for a one-line menu bar.
    write_targa(work / "pic.tga", 230, 150);
    // convert runs picvane-convert with these arguments, and 0 means it succeeded.
    ASSERT_EQ(convert("pic.tga pic.gif"), 0);
    start();
  }

  void open(const std::string& name) {
    window->open_file(name);
    backend.dispatch_pending();
    ASSERT_EQ(current_picture().image_loaded, 1);
  }

  // The screen shows `expected(x, y)` (0x00RRGGBB) over the whole picture.
  template <typename Color>
  void expect_screen(Color expected) {
    // Only the picture's area is compared, since the surface may be larger than the picture.
    const Picture& p = current_picture();
    const Surface& surface = find_window(hwnd())->surface;
    ASSERT_GE(surface.width, p.image_width);
    ASSERT_GE(surface.height, p.bmHeight);
    int mismatches = 0;
    for (int y = 0; y < p.bmHeight; ++y) {
      for (int x = 0; x < p.image_width; ++x) {
        // Every mismatch is counted, but the post-increment reports only the first three, at
        // counts 0, 1 and 2.
        if (surface.at(x, y) != expected(x, y) && mismatches++ < 3) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << surface.at(x, y)
                        << " for " << expected(x, y);
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
  void expect_painted_picture() { expect_screen(picture_color); }

  RECT client() const {
    RECT rect;
    GetClientRect(hwnd(), &rect);
    return rect;
  }

  // Slider k is control kIdSlider + k, and thumb matters only for the thumb codes.
  void slide(int k, WPARAM code, int thumb = 0) { input::scroll(item(kIdSlider + k), code, thumb); }
  // A thumb dragged to `value` and let go: the codes the system sends.
  void drag(int k, int value) {
    slide(k, SB_THUMBTRACK, value);
    slide(k, SB_THUMBPOSITION, value);
    slide(k, SB_ENDSCROLL);
  }
  // Runs the colour dialog with the three offsets set by thumb drags.
  void adjust(UINT command_id, int a, int b, int c, int button = IDOK) {
    // The three drags and the closing click are two queued steps that run in turn while the dialog
    // is open.
    then([this, a, b, c] {
      drag(0, a);
      drag(1, b);
      drag(2, c);
    });
    then([=] { input::click(item(button)); });
    command(command_id);
  }

  void resize_through_dialog(const std::string& width, const std::string& height) {
    // One step types both fields and clicks OK. Callers that pass bad values check the dialog's
    // reaction themselves.
    then([width, height] {
      input::type_text(item(kIdNewWidth), width);
      input::type_text(item(kIdNewHeight), height);
      input::click(item(IDOK));
    });
    command(kResize);
  }
};

// 230x150 turns into 150x230. Rows are stored in whole groups of four pixels, so 150 becomes
// bmWidth 152 and 230 becomes 232, and biSizeImage is 3*152*230 = 104880. The client area follows
// bmWidth, not image_width.
TEST_F(EditTest, RotateTurnsThePictureRefitsTheWindowAndRewritesTheCaption) {
  open("pic.tga");
  const Picture& p = current_picture();
  const uint32_t top_left = picture_color(0, 0);
  const uint32_t bottom_left = picture_color(0, 149);
  command(kRotate);
  EXPECT_EQ(caption(), "Picvane - pic.tga 150x230");
  EXPECT_EQ(p.image_width, 150);
  EXPECT_EQ(p.bmWidth, 152);
  EXPECT_EQ(p.bmHeight, 230);
  EXPECT_EQ(p.pDibInfo->bmiHeader.biSizeImage, 3u * 152 * 230);
  // A quarter turn clockwise: the top-left corner goes to the top right.
  EXPECT_EQ(picture_color(149, 0), top_left);
  EXPECT_EQ(picture_color(0, 0), bottom_left);
  EXPECT_EQ(client().right, 152);
  EXPECT_EQ(client().bottom, 230);
  expect_painted_picture();
  // A menu state of 0 means enabled and unchecked.
  for (UINT id : kEditCommands)
    EXPECT_EQ(GetMenuState(GetMenu(hwnd()), id, MF_BYCOMMAND), 0) << id;

  // Three more quarter turns complete the circle, so the original orientation and window size
  // return.
  for (int turn = 0; turn < 3; ++turn)
    command(kRotate);
  EXPECT_EQ(caption(), "Picvane - pic.tga 230x150");
  EXPECT_EQ(client().right, 232);
  EXPECT_EQ(client().bottom, 150);
  EXPECT_EQ(picture_color(0, 0), top_left);
  expect_painted_picture();
}

TEST_F(EditTest, RotateAndFlipsInvalidateWithoutErasing) {
  write_targa(work / "square.tga", 200, 200);
  open("square.tga");
  for (UINT id : {kRotate, kFlipHorizontal, kFlipVertical}) {
    // SendMessage bypasses the queue, so the update region is read before any paint clears it. The
    // region is the whole 200x200 square, not erased, because a square keeps its size through each
    // command.
    SendMessage(hwnd(), WM_COMMAND, id, 0);
    const Window* w = find_window(hwnd());
    EXPECT_EQ(w->update, (RECT{0, 0, 200, 200})) << id;
    EXPECT_FALSE(w->update_erase) << id;
    backend.dispatch_pending();
  }
}

// Both the 24-bit and the GIF copy are flipped. The horizontal flip moves (0,0) to (229,0), and
// the vertical flip then carries it to (229,149).
TEST_F(EditTest, FlipsMirrorThePictureAndLeaveCaptionAndWindowAlone) {
  for (const char* name : {"pic.tga", "pic.gif"}) {
    SCOPED_TRACE(name);
    open(name);
    const std::string before = caption();
    const RECT size = client();
    const uint32_t top_left = picture_color(0, 0);
    command(kFlipHorizontal);
    EXPECT_EQ(picture_color(229, 0), top_left);
    expect_painted_picture();
    command(kFlipVertical);
    EXPECT_EQ(picture_color(229, 149), top_left);
    expect_painted_picture();
    EXPECT_EQ(caption(), before);
    EXPECT_EQ(client(), size);
  }
}

// Sent without a picture, the commands open no dialog, leave the caption plain and load nothing.
TEST_F(EditTest, EditCommandsWithoutAPictureDoNothing) {
  for (UINT id : kEditCommands)
    SendMessage(hwnd(), WM_COMMAND, id, 0);
  backend.dispatch_pending();
  EXPECT_EQ(caption(), "Picvane");
  EXPECT_EQ(top_level_windows().size(), 1u);
  EXPECT_EQ(current_picture().image_loaded, 0);
}

// The current and new fields all start at the picture's size, with focus on the new width.
TEST_F(EditTest, ResizeShowsTheSizesAndScalesThePictureToTheTypedOnes) {
  open("pic.gif");
  std::string shown[4];
  then([&] {
    int n = 0;
    for (int id : {kIdCurrentWidth, kIdCurrentHeight, kIdNewWidth, kIdNewHeight})
      shown[n++] = dialog_text(id);
    EXPECT_EQ(GetFocus(), item(kIdNewWidth));
  });
  resize_through_dialog("115", "300");
  EXPECT_EQ(shown[0], "230");
  EXPECT_EQ(shown[1], "150");
  EXPECT_EQ(shown[2], "230");
  EXPECT_EQ(shown[3], "150");
  const Picture& p = current_picture();
  EXPECT_EQ(caption(), "Picvane - pic.gif 115x300");
  // 115 is stored padded to 116, and the height is read from the 8-bit picture's own header.
  EXPECT_EQ(p.bmWidth, 116);
  EXPECT_EQ(p.pDibInfoPAL->bmiHeader.biHeight, 300);
  EXPECT_EQ(client().right, 116);
  EXPECT_EQ(client().bottom, 300);
  expect_painted_picture();
  // At most four characters are read from a field.
  resize_through_dialog("23000", "15x");
  // "23000" is read as 2300 and "15x" as 15.
  EXPECT_EQ(caption(), "Picvane - pic.gif 2300x15");
}

TEST_F(EditTest, ARefitToTheSameWindowShowsTheNewPictureFromItsTopLeft) {
  open("pic.tga");
  // Larger than the screen either way, so the window keeps its size.
  resize_through_dialog("2000", "1000");
  const RECT before = client();
  input::scroll_window(hwnd(), SB_HORZ, SB_THUMBPOSITION, 100);
  input::scroll_window(hwnd(), SB_VERT, SB_THUMBPOSITION, 100);
  backend.dispatch_pending();
  // This check confirms the scroll moved the view before the second resize.
  ASSERT_NE(find_window(hwnd())->surface.at(0, 0), picture_color(0, 0));
  resize_through_dialog("1500", "900");
  // The second size is still larger than the screen, so the window keeps its size, yet both scroll
  // positions return to 0 and the top-left pixel shows again.
  EXPECT_EQ(client(), before);
  EXPECT_EQ(GetScrollPos(hwnd(), SB_HORZ), 0);
  EXPECT_EQ(GetScrollPos(hwnd(), SB_VERT), 0);
  EXPECT_EQ(find_window(hwnd())->surface.at(0, 0), picture_color(0, 0));
}

// OK with the size unchanged still refits, and unlike rotate and the flips the update region is
// marked for erasing.
TEST_F(EditTest, ResizeRefitsWithErasing) {
  open("pic.tga");
  then([] { input::click(item(IDOK)); });
  SendMessage(hwnd(), WM_COMMAND, kResize, 0);
  EXPECT_TRUE(find_window(hwnd())->update_erase);
}

TEST_F(EditTest, AnInvalidSizeKeepsTheDialogOpenWithTheTypedValues) {
  open("pic.tga");
  const std::vector<uint8_t> before = pixel_bytes();
  struct Case {
    const char* width;
    const char* height;
  };
  // Zero, empty, non-numeric and negative sizes are each refused.
  const Case cases[] = {{"0", "10"}, {"10", ""}, {"abc", "10"}, {"10", "-5"}, {"-1", "-1"}};
  for (const Case& c : cases) {
    then([=] {
      input::type_text(item(kIdNewWidth), c.width);
      input::type_text(item(kIdNewHeight), c.height);
      input::click(item(IDOK));
    });
    then([=] {
      // Two top-level windows mean the dialog stayed open with the typed values.
      EXPECT_EQ(top_level_windows().size(), 2u) << c.width << "x" << c.height;
      EXPECT_EQ(dialog_text(kIdNewWidth), c.width);
      EXPECT_EQ(dialog_text(kIdNewHeight), c.height);
    });
  }
  then([] { input::click(item(IDCANCEL)); });
  command(kResize);
  ASSERT_EQ(backend.message_boxes().size(), std::size(cases));
  for (const MessageBoxRecord& box : backend.message_boxes()) {
    EXPECT_EQ(box.text, "Invalid width or height!");
    EXPECT_EQ(box.caption, "Picvane");
    EXPECT_EQ(box.icon, MB_ICONEXCLAMATION);
    // The boxes are not owned by the main window.
    EXPECT_NE(box.owner, hwnd());
  }
  EXPECT_EQ(caption(), "Picvane - pic.tga 230x150");
  EXPECT_EQ(pixel_bytes(), before);
}

TEST_F(EditTest, ResizeWithoutMemoryEndsTheDialogAndKeepsThePicture) {
  open("pic.tga");
  const std::vector<uint8_t> before = pixel_bytes();
  then([] {
    input::type_text(item(kIdNewWidth), "400");
    // fail_allocation_after(0) makes the next allocation fail, and -1 turns failing off again. The
    // call sits inside the step, so the dialog is built before failing starts.
    fail_allocation_after(0);
    input::click(item(IDOK));
  });
  command(kResize);
  fail_allocation_after(-1);
  ASSERT_EQ(backend.message_boxes().size(), 1u);
  // Unlike an invalid size, this ends the dialog, and the picture keeps its size and bytes.
  EXPECT_EQ(backend.message_boxes()[0].text, "Insufficient Memory to Resize");
  EXPECT_EQ(top_level_windows().size(), 1u);
  EXPECT_EQ(caption(), "Picvane - pic.tga 230x150");
  EXPECT_EQ(pixel_bytes(), before);
}

TEST_F(EditTest, TheColorDialogHasATitleLabelsAndRangesPerCommand) {
  struct Case {
    UINT command;
    const char* title;
    const char* labels[3];
    int min[3];
    int max[3];
  };
  const Case cases[] = {
      {kHsvAdjustment,
       "HSV Adjustment",
       {"Hue", "Saturation", "Brightness"},
       {-180, -100, -100},
       {180, 100, 100}},
      {kColorBalance,
       "Color Balance",
       {"Red", "Green", "Blue"},
       {-255, -255, -255},
       {255, 255, 255}},
  };
  open("pic.tga");
  for (const Case& c : cases) {
    then([&c] {
      EXPECT_EQ(window_text(dialog()), c.title);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(dialog_text(kIdSliderLabel + k), c.labels[k]);
        EXPECT_EQ(dialog_text(kIdSliderValue + k), "0");
        int min = 0;
        int max = 0;
        GetScrollRange(item(kIdSlider + k), SB_CTL, &min, &max);
        EXPECT_EQ(min, c.min[k]);
        EXPECT_EQ(max, c.max[k]);
        EXPECT_EQ(GetScrollPos(item(kIdSlider + k), SB_CTL), 0);
      }
      input::click(item(IDCANCEL));
    });
    command(c.command);
    // hsv_selected follows the kind of the last dialog run: 1 after HSV Adjustment, 0 after Color
    // Balance.
    EXPECT_EQ(window->hsv_selected(), c.command == kHsvAdjustment ? 1 : 0);
  }
}

// Line codes move by 1 and page codes by 10, and PAGEUP at 0 goes to -10 because the range is
// -255..255. SB_THUMBTRACK changes only the number, so the picture keeps -10 until
// SB_THUMBPOSITION applies 60. An SB_ENDSCROLL after a track applies the tracked 255. A LINEDOWN
// at 255 shows 256 while the slider and the picture stay at 255, and the next SB_ENDSCROLL brings
// the number back.
TEST_F(EditTest, EveryScrollCodeMovesTheSliderAndTheThumbDragOnlyTheNumber) {
  open("pic.tga");
  const std::vector<uint8_t> original = pixel_bytes();
  struct Step {
    WPARAM code;
    int thumb;
    const char* shown;  // the number after the code
    int16_t applied;    // the offset the picture shows after the code
  };
  const Step steps[] = {
      {SB_LINEDOWN, 0, "1", 1},         {SB_ENDSCROLL, 0, "1", 1},
      {SB_LINEUP, 0, "0", 0},           {SB_PAGEDOWN, 0, "10", 10},
      {SB_PAGEUP, 0, "0", 0},           {SB_PAGEUP, 0, "-10", -10},
      {SB_THUMBTRACK, 40, "40", -10},   {SB_THUMBTRACK, 60, "60", -10},
      {SB_THUMBPOSITION, 60, "60", 60}, {SB_ENDSCROLL, 0, "60", 60},
      {SB_THUMBTRACK, 255, "255", 60},  {SB_ENDSCROLL, 0, "255", 255},
      {SB_LINEDOWN, 0, "256", 255},     {SB_ENDSCROLL, 0, "255", 255},
  };
  for (const Step& s : steps) {
    then([this, s] { slide(0, s.code, s.thumb); });
    then([&, s] {
      SCOPED_TRACE(std::string("after ") + s.shown);
      EXPECT_EQ(dialog_text(kIdSliderValue), s.shown);
      // The slider position is the shown number capped at 255.
      EXPECT_EQ(GetScrollPos(item(kIdSlider), SB_CTL), std::min(std::atoi(s.shown), 255));
      ColorOffsets offsets;
      offsets.mode = ColorMode::Balance;
      offsets.comp[0] = s.applied;
      // The expected picture is the original with one offset, not the previous step's result, so
      // each new offset replaces the last instead of adding to it.
      std::vector<uint8_t> expected(original.size());
      adjust_pixels(offsets, original.data(), expected.data(), original.size());
      EXPECT_EQ(pixel_bytes(), expected);
    });
  }
  then([] { input::click(item(IDCANCEL)); });
  command(kColorBalance);
  // Cancel restores the original bytes.
  EXPECT_EQ(pixel_bytes(), original);
}

TEST_F(EditTest, PreviewThenCancelRestoresAndOkKeepsOnBothDepths) {
  for (const char* name : {"pic.tga", "pic.gif"}) {
    SCOPED_TRACE(name);
    open(name);
    const bool eight_bit = current_picture().is_8bit();
    const std::vector<uint8_t> pixels = pixel_bytes();
    const std::vector<RGBQUAD> table = color_table();
    const uint32_t shown_before = find_window(hwnd())->surface.at(10, 10);

    then([this] {
      drag(0, 90);
      slide(1, SB_PAGEDOWN);
      slide(2, SB_LINEUP);
      slide(2, SB_ENDSCROLL);
    });
    then([&] {
      // The preview is on the screen, the picture's own colours unchanged
      // for an 8-bit picture.
      EXPECT_NE(find_window(hwnd())->surface.at(10, 10), shown_before);
      if (eight_bit) {
        EXPECT_TRUE(same_table(color_table(), table));
      }
      drag(0, -45);
    });
    then([] { input::click(item(IDCANCEL)); });
    command(kHsvAdjustment);
    // Cancel restores both the pixels and the colour table.
    EXPECT_EQ(pixel_bytes(), pixels);
    EXPECT_TRUE(same_table(color_table(), table));
    expect_painted_picture();

    adjust(kHsvAdjustment, 30, 20, -10);
    ColorOffsets offsets;
    offsets.comp[0] = 30;
    offsets.comp[1] = 20;
    offsets.comp[2] = -10;
    // An 8-bit picture takes the adjustment in its colour table with its pixel indices unchanged,
    // and a 24-bit picture takes it in its pixels.
    if (eight_bit) {
      PALETTEENTRY palette[kColorTableEntries];
      adjust_palette(offsets, table.data(), palette);
      std::vector<RGBQUAD> expected(kColorTableEntries);
      store_palette(palette, expected.data());
      EXPECT_TRUE(same_table(color_table(), expected));
      EXPECT_EQ(pixel_bytes(), pixels);
    } else {
      std::vector<uint8_t> expected(pixels.size());
      adjust_pixels(offsets, pixels.data(), expected.data(), pixels.size());
      EXPECT_EQ(pixel_bytes(), expected);
    }
    expect_painted_picture();
  }
}

TEST_F(EditTest, OkWithoutMovingASliderLeavesThePictureAsItWas) {
  for (const char* name : {"pic.tga", "pic.gif"}) {
    open(name);
    const std::vector<uint8_t> pixels = pixel_bytes();
    const std::vector<RGBQUAD> table = color_table();
    then([] { input::click(item(IDOK)); });
    command(kColorBalance);
    EXPECT_EQ(pixel_bytes(), pixels) << name;
    EXPECT_TRUE(same_table(color_table(), table)) << name;
  }
}

// A second run's sliders start at 0, and its one-step move on slider 1 is applied alone to the
// first run's result.
TEST_F(EditTest, ASecondRunStartsAtZeroAndAppliesOnlyTheSliderMoved) {
  open("pic.tga");
  adjust(kColorBalance, 40, -30, 20);
  const std::vector<uint8_t> first = pixel_bytes();
  std::string shown[3];
  int positions[3];
  then([&] {
    for (int k = 0; k < 3; ++k) {
      shown[k] = dialog_text(kIdSliderValue + k);
      positions[k] = GetScrollPos(item(kIdSlider + k), SB_CTL);
    }
    slide(1, SB_LINEDOWN);
    slide(1, SB_ENDSCROLL);
  });
  then([] { input::click(item(IDOK)); });
  command(kColorBalance);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(shown[k], "0") << k;
    EXPECT_EQ(positions[k], 0) << k;
  }
  ColorOffsets offsets;
  offsets.mode = ColorMode::Balance;
  offsets.comp[1] = 1;
  std::vector<uint8_t> expected(first.size());
  adjust_pixels(offsets, first.data(), expected.data(), first.size());
  EXPECT_EQ(pixel_bytes(), expected);
}

TEST_F(EditTest, NoMemoryForTheUnadjustedCopyEndsTheDialogAtOnce) {
  open("pic.tga");
  const std::vector<uint8_t> pixels = pixel_bytes();
  // With allocation failing from the start of the command, one box is shown and no dialog appears.
  fail_allocation_after(0);
  SendMessage(hwnd(), WM_COMMAND, kHsvAdjustment, 0);
  fail_allocation_after(-1);
  ASSERT_EQ(backend.message_boxes().size(), 1u);
  EXPECT_EQ(backend.message_boxes()[0].text, "Insufficient Memory for Color Adjustment");
  EXPECT_EQ(backend.message_boxes()[0].icon, MB_ICONEXCLAMATION);
  EXPECT_EQ(top_level_windows().size(), 1u);
  EXPECT_EQ(pixel_bytes(), pixels);
}

// Black and white take no new entries of the system palette, before or
// after; the window is repainted all the same.
TEST_F(EditTest, TheEightBitPreviewShowsWhenNoSystemEntryChanges) {
  fs::copy_file(fs::path(PV_TEST_DATA) / "gif" / "two-colours-comment.gif", work / "bw.gif");
  command(kAutoResize);  // a window this small would have no client area
  open("bw.gif");
  ASSERT_TRUE(current_picture().is_8bit());
  // Brightness -100 on slider 2 turns both colours black, so the whole preview reads 0.
  then([this] { drag(2, -100); });
  then([this] {
    expect_screen([](int, int) { return 0u; });
    input::click(item(IDCANCEL));
  });
  command(kHsvAdjustment);
  expect_painted_picture();
}

// The same edits in the same order, made through the program and through picvane-convert, must
// save byte-identical files in each format.
TEST_F(EditTest, EditsInTheProgramSaveWhatPicvaneConvertWrites) {
  struct Source {
    const char* file;
    const char* saved;
    int button;
  };
  const Source sources[] = {{"pic.tga", "ours.tga", app::kIdTarga},
                            {"pic.gif", "ours.gif", app::kIdGif}};
  for (const Source& s : sources) {
    SCOPED_TRACE(s.file);
    open(s.file);
    command(kRotate);
    command(kFlipHorizontal);
    command(kFlipVertical);
    resize_through_dialog("100", "77");
    adjust(kHsvAdjustment, 30, 20, -10);
    adjust(kColorBalance, 10, -20, 30);
    then([&] {
      input::click(item(s.button));
      input::type_text(item(app::kIdName), s.saved);
      input::click(item(IDOK));
    });
    command(kSave);
    const std::string theirs = std::string("theirs-") + s.saved;
    // picvane-convert gets the same edits as flags, in the order the program ran them.
    ASSERT_EQ(convert(std::string("--rotate --flip-h --flip-v --resize 100x77 --hsv 30,20,-10 "
                                  "--balance 10,-20,30 ") +
                      s.file + " " + theirs),
              0);
    const std::vector<uint8_t> ours = file_bytes(work / s.saved);
    EXPECT_GT(ours.size(), 18u);
    EXPECT_EQ(ours, file_bytes(work / theirs));
  }
}

// In fit view a large JPEG is shown from a reduced decode; each command
// that acts on the picture decodes it whole first, so it gives the very
// bytes it gives at one-to-one.
TEST_F(EditTest, InFitViewEachCommandGivesTheBytesItGivesAtOneToOne) {
  constexpr int kWidth = 1264;
  constexpr int kHeight = 868;
  test::write_file(work / "photo.jpg", test::encode_jpeg(kWidth, kHeight, test::JpegKind::Rgb,
                                                         test::pattern(kWidth, kHeight, 3)));
  // save_as returns a closure that sets the save format and runs Save with the given name.
  const auto save_as = [this](char letter, std::string name) {
    return [this, letter, name] {
      options().SaveFileFormat = letter;
      then([name] {
        input::type_text(item(kIdName), name);
        input::click(item(IDOK));
      });
      command(kSave);
    };
  };
  struct Case {
    std::function<void()> run;
    const char* saved;  // the file written, else the picture is compared
  };
  const Case cases[] = {
      {[this] { command(kRotate); }, nullptr},
      {[this] { command(kFlipHorizontal); }, nullptr},
      {[this] { command(kFlipVertical); }, nullptr},
      {[this] { adjust(kHsvAdjustment, 40, -30, 20); }, nullptr},
      {[this] { adjust(kColorBalance, -60, 25, 90); }, nullptr},
      {[this] { resize_through_dialog("500", "300"); }, nullptr},
      {save_as('j', "out.jpg"), "out.jpg"},
      {save_as('g', "out.gif"), "out.gif"},
      {save_as('t', "out.tga"), "out.tga"},
      {save_as('b', "win.bmp"), "win.bmp"},
      {save_as('o', "os2.bmp"), "os2.bmp"},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    const Case& c = cases[k];
    std::vector<uint8_t> result[2];
    // Each case runs once in each view mode on a fresh open, one-to-one first.
    for (const ViewMode mode : {ViewMode::OneToOne, ViewMode::Fit}) {
      window->start_in(mode);
      window->open_file("photo.jpg");
      backend.dispatch_pending();
      // In fit view the picture is not yet held whole after the open, so image_loaded is 0 there,
      // and every command must leave it at 1.
      ASSERT_EQ(current_picture().image_loaded, mode == ViewMode::Fit ? 0 : 1);
      ASSERT_EQ(caption(), "Picvane - photo.jpg 1264x868");
      c.run();
      ASSERT_EQ(current_picture().image_loaded, 1);
      // Index 0 holds the one-to-one result and index 1 the fit-view one.
      std::vector<uint8_t>& bytes = result[mode == ViewMode::Fit];
      if (c.saved != nullptr) {
        bytes = file_bytes(work / c.saved);
        fs::remove(work / c.saved);
      } else {
        bytes = pixel_bytes();
        const Picture& p = current_picture();
        // The low byte of each size is appended so that a size difference shows even when the
        // pixel bytes match. For the unrotated photo, 1264 adds 240 and 868 adds 100.
        for (const int32_t size : {p.image_width, p.bmHeight})
          bytes.push_back(static_cast<uint8_t>(size));
      }
    }
    ASSERT_FALSE(result[0].empty());
    // EXPECT_TRUE on == keeps the large vectors out of any failure message.
    EXPECT_TRUE(result[0] == result[1]);
  }
}

}  // namespace
}  // namespace pv::shell::testing
