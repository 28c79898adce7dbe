// What picvanev does differently from picvane: its menu, its options file,
// its Open and JPEG Options dialogs, its About line, no timer and a click
// that stops nothing.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/about_box.h"
#include "app/file_dialogs.h"
#include "app/menu.h"
#include "app/option_dialogs.h"
#include "core/options.h"
#include "picture/picture.h"
#include "picture_helpers.h"
#include "support/desktop_fixture.h"
#include "viewer/viewer_window.h"

namespace pv::viewer::testing {
namespace {

using namespace pv::win;
using namespace pv::app;
using namespace pv::desktop_testing;
using ViewerTest = DesktopTest<ViewerWindow>;
using shell::testing::picture_color;
using shell::testing::write_targa;

// Appends the directory and a newline after the binary option bytes, the layout of the .sav files
// these tests write and compare.
std::vector<uint8_t> with_directory(std::vector<uint8_t> fields, const std::string& directory) {
  fields.insert(fields.end(), directory.begin(), directory.end());
  fields.push_back('\n');
  return fields;
}

// The dialog in front, while a step of the script runs.
bool checked(int id) {
  // Reads the check state from the dialog in front, so it is meaningful only inside a script step.
  return IsDlgButtonChecked(top_level_windows().front(), id) != 0;
}

class PicturesTest : public ViewerTest {
 protected:
  // Each picture test gets a 230×150 Targa, converted by picvane-convert into pic.jpg and pic.gif
  // in the work directory.
  void SetUp() override {
    // Wide enough for a one-line menu bar.
    write_targa(work / "pic.tga", 230, 150);
    ASSERT_EQ(convert("pic.tga pic.jpg"), 0);
    ASSERT_EQ(convert("pic.tga pic.gif"), 0);
  }

  // The step is queued before command(kOpen) so that it runs inside the Open dialog.
  void open_through_dialog(int format_button, const std::string& name) {
    then([=] {
      input::click(item(format_button));
      input::type_text(item(kIdName), name);
      input::click(item(IDOK));
    });
    command(kOpen);
  }

  // Compares every painted pixel with picture_color and reports only the first three mismatches,
  // while counting all of them.
  void expect_painted_picture(const std::string& name) {
    const Picture& p = current_picture();
    ASSERT_EQ(p.image_loaded, 1);
    EXPECT_EQ(caption(), "Picvane - " + name + " 230x150");
    const Surface& surface = find_window(hwnd())->surface;
    ASSERT_GE(surface.width, p.image_width);
    ASSERT_GE(surface.height, p.bmHeight);
    int mismatches = 0;
    for (int y = 0; y < p.bmHeight; ++y) {
      for (int x = 0; x < p.image_width; ++x) {
        if (surface.at(x, y) != picture_color(x, y) && mismatches++ < 3) {
          ADD_FAILURE() << "pixel " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
};

TEST_F(ViewerTest, TheMenuHasOnlyTheViewersItems) {
  start();
  const Menu* menu = find_menu(GetMenu(hwnd()));
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> texts;
  for (const MenuItem& popup : menu->items) {
    texts.push_back(popup.text);
    for (const MenuItem& entry : popup.items)
      texts.push_back("  " + entry.text + (entry.id != 0 ? " " + std::to_string(entry.id) : ""));
  }
  EXPECT_EQ(texts,
            (std::vector<std::string>{
                "&File", "  &Open... 90", "  ", "  &JPEG Options 93", "  &Memory Options 94",
                "  Save &All Options 92", "  ", "  E&xit 95", "&Options", "  &8-bit Bitmap 83",
                "  &Auto-resize 84", "  &Show Scrollbars 88", "&Help", "  &About 96"}));
  EXPECT_TRUE(menu->items.back().right_aligned);
  // A true-colour display enables the 8-bit item; Auto-resize greys Show Scrollbars.
  EXPECT_EQ(menu_state(hwnd(), kEightBitBitmap) & MF_GRAYED, 0u);
  EXPECT_EQ(menu_state(hwnd(), kAutoResize) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(menu_state(hwnd(), kShowScrollbars) & MF_GRAYED, MF_GRAYED);
  EXPECT_EQ(caption(), "Picvane");
}

TEST_F(ViewerTest, TheWindowShowsTheIconResourcePicvane) {
  start();
  const IconTemplate* icon = find_window(hwnd())->icon;
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->name, "picvane");
  EXPECT_FALSE(icon->images.empty());
}

TEST_F(ViewerTest, CommandsOfTheFullProgramDoNothing) {
  start();
  const Options before = options();
  // Save, Batch Conversion, Slideshow, Cycle Slideshow, Rotate, HSV.
  for (UINT id : {91u, 86u, 87u, 89u, 80u, 97u, 999u})
    SendMessage(hwnd(), WM_COMMAND, id, 0);
  backend.dispatch_pending();
  EXPECT_EQ(top_level_windows().size(), 1u);
  EXPECT_EQ(options().sshow_looping, before.sshow_looping);
  EXPECT_TRUE(backend.message_boxes().empty());
}

TEST_F(ViewerTest, SaveAllOptionsWritesSevenFieldsAndTheWorkDirectory) {
  start();
  command(kSaveAllOptions);
  // The defaults give these seven bytes, followed by the work directory. The file's full path is
  // then kept as the options file name.
  EXPECT_EQ(file_bytes(work / "picvanev.sav"),
            with_directory({1, 1, 'j', 0, 1, 0, 0}, work.string()));
  EXPECT_EQ(window->state().OptionsFileName, (work / "picvanev.sav").string());
  EXPECT_FALSE(fs::exists(work / "picvane.sav"));
}

TEST_F(ViewerTest, ItsOwnFileIsReadAndTheFullProgramsIsNot) {
  // The full program's layout would set AutoResize from byte 7, Quality from byte 5.
  write_bytes(work / "picvane.sav", with_directory({0, 0, 'g', 'g', 0, 50, 1, 0, 1, 1, 1}, "/x"));
  write_bytes(work / "picvanev.sav", with_directory({0, 0, 'g', 1, 0, 1, 1}, "/tmp"));
  start();
  const Options& o = options();
  EXPECT_EQ(o.Dithering, 0);
  EXPECT_EQ(o.TwoPassQuant, 0);
  EXPECT_EQ(o.FileFormat, 'g');
  EXPECT_EQ(o.Use_8bitBm, 1);
  EXPECT_EQ(o.use_tmpfile, 1);
  EXPECT_EQ(o.TempPath, "/tmp");
  EXPECT_EQ(o.Quality, 75);
  // Auto-resize off with ShowScrollBars set: both bars shown, the item enabled and checked.
  EXPECT_EQ(o.AutoResize, 0);
  EXPECT_EQ(o.ShowScrollBars, 1);
  EXPECT_TRUE(find_window(hwnd())->hscroll.shown());
  EXPECT_EQ(menu_state(hwnd(), kAutoResize) & MF_CHECKED, 0u);
  // An exact MF_CHECKED means the item is checked and not greyed.
  EXPECT_EQ(menu_state(hwnd(), kShowScrollbars), MF_CHECKED);
  EXPECT_EQ(menu_state(hwnd(), kEightBitBitmap) & MF_CHECKED, MF_CHECKED);
}

TEST_F(PicturesTest, AForeignFormatLetterIsReadAsJpeg) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"Targa letter", {1, 1, 't', 0, 1, 0, 0, '\n'}},
      {"BMP letter", {1, 1, 'b', 0, 1, 0, 0, '\n'}},
      // Past the end of a two-byte file the letter reads as 0xFF.
      {"cut short", {1, 1}},
  };
  // Each case writes the file before a fresh start, and window.reset() lets the next case read its
  // own bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(work / "picvanev.sav", c.bytes);
    start();
    EXPECT_EQ(options().FileFormat, 'j');
    bool jpeg_checked = false;
    bool preview_enabled = false;
    std::string pattern;
    then([&] {
      jpeg_checked = checked(kIdJpeg) && !checked(kIdGif);
      preview_enabled = IsWindowEnabled(item(kIdPreview)) != 0;
      pattern = dialog_text(dialog(), kIdName);
      input::type_text(item(kIdName), "pic");
      input::click(item(IDOK));
    });
    command(kOpen);
    EXPECT_TRUE(jpeg_checked);
    EXPECT_TRUE(preview_enabled);
    EXPECT_EQ(pattern, "*.jpg");
    expect_painted_picture("pic.jpg");
    window.reset();
  }
}

TEST_F(PicturesTest, TheOpenDialogOffersJpegAndGifAndPreviewOnlyForJpeg) {
  start();
  const DialogTemplate* open = session.resources().find_dialog("Open");
  ASSERT_NE(open, nullptr);
  struct Place {
    int id;
    int x, y, width, height;
  };
  // The Open template is searched by id. found catches a control that is missing from the
  // template.
  for (const Place& place : {Place{kIdFormatGroup, 79, 79, 66, 27}, Place{kIdJpeg, 83, 90, 29, 12},
                             Place{kIdGif, 119, 90, 22, 12}}) {
    bool found = false;
    for (const ControlTemplate& control : open->controls) {
      if (control.id != place.id) continue;
      found = true;
      EXPECT_EQ(std::vector<int>({control.x, control.y, control.width, control.height}),
                std::vector<int>({place.x, place.y, place.width, place.height}))
          << "control " << place.id;
    }
    EXPECT_TRUE(found) << "control " << place.id;
  }

  bool targa_absent = false;
  bool preview_for_gif = true;
  bool preview_for_jpeg = false;
  std::string gif_pattern;
  // The queued steps run in order as the dialog proceeds. Each step records the state left by the
  // previous click before making its own.
  then([&] {
    targa_absent = GetDlgItem(dialog(), kIdTarga) == HWND{};
    input::click(item(kIdGif));
  });
  then([&] {
    preview_for_gif = IsWindowEnabled(item(kIdPreview)) != 0;
    gif_pattern = dialog_text(dialog(), kIdName);
    input::click(item(kIdJpeg));
  });
  then([&] {
    preview_for_jpeg = IsWindowEnabled(item(kIdPreview)) != 0;
    input::click(item(kIdGif));
    input::type_text(item(kIdName), "pic");
    input::click(item(IDOK));
  });
  command(kOpen);
  EXPECT_TRUE(targa_absent);
  EXPECT_FALSE(preview_for_gif);
  EXPECT_TRUE(preview_for_jpeg);
  EXPECT_EQ(gif_pattern, "*.gif");
  EXPECT_EQ(options().FileFormat, 'g');
  // A GIF is always 8-bit, and the option is left as it was.
  EXPECT_TRUE(current_picture().is_8bit());
  EXPECT_EQ(options().Use_8bitBm, 0);
  expect_painted_picture("pic.gif");
}

TEST_F(PicturesTest, PreviewDecodesOnePassWithoutDithering) {
  start();
  options().Use_8bitBm = 1;
  then([&] {
    input::type_text(item(kIdName), "pic");
    // Pressing Preview, with no OK, ends the dialog and records Preview = 1. The option set above
    // makes the result 8-bit.
    input::click(item(kIdPreview));
  });
  command(kOpen);
  EXPECT_EQ(window->dialogs().Preview, 1);
  ASSERT_TRUE(current_picture().is_8bit());
  expect_painted_picture("pic.jpg");
}

TEST_F(ViewerTest, JpegOptionsGreysTheSaveGroupAndNeverAsksAboutQuality) {
  start();
  bool save_group_grey = false;
  std::string quality;
  bool optimization = true;
  bool two_pass = false;
  then([&] {
    save_group_grey = true;
    // The save group counts as grey only if all four controls report disabled.
    for (int id : {kIdSaveGroup, kIdQualityLabel, kIdQuality, kIdOptimization})
      save_group_grey = save_group_grey && IsWindowEnabled(item(id)) == 0;
    quality = dialog_text(dialog(), kIdQuality);
    optimization = checked(kIdOptimization);
    two_pass = checked(kIdTwoPass) && !checked(kIdOnePass);
    input::click(item(kIdOnePass));
    input::click(item(kIdDithering));
    input::click(item(IDOK));
  });
  command(kJpegOptions);
  EXPECT_TRUE(save_group_grey);
  EXPECT_EQ(quality, "");
  EXPECT_FALSE(optimization);
  EXPECT_TRUE(two_pass);
  EXPECT_EQ(options().TwoPassQuant, 0);
  EXPECT_EQ(options().Dithering, 0);
  EXPECT_TRUE(backend.message_boxes().empty());
  EXPECT_EQ(top_level_windows().size(), 1u);
}

TEST_F(ViewerTest, AboutNamesTheViewer) {
  start();
  std::string title;
  then([&] {
    title = dialog_text(dialog(), kIdAboutTitle);
    input::click(item(kIdAboutClose));
  });
  command(kAbout);
  EXPECT_EQ(title, "Picvane Viewer v1.1");
  EXPECT_EQ(top_level_windows().size(), 1u);
}

// The click is queued before open_file. Once the open returns, no click remains in the queue and
// the picture is still shown.
TEST_F(PicturesTest, AClickDuringADecodeStopsNothing) {
  for (const char* name : {"pic.jpg", "pic.gif"}) {
    SCOPED_TRACE(name);
    start();
    input::left_button_down(hwnd(), POINT{5, 5});
    window->open_file(name);
    // The decode's monitor took the click off the queue and ran to the end.
    MSG msg;
    EXPECT_EQ(PeekMessage(&msg, hwnd(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE), 0);
    backend.dispatch_pending();
    expect_painted_picture(name);
    window.reset();
  }
}

TEST_F(PicturesTest, ADroppedFileOpensAsTheCommandLineOpensIt) {
  start();
  input::drop_files(hwnd(), {"pic.tga"});
  backend.dispatch_pending();
  window->open_file("pic.tga");
  // A dropped Targa and a Targa opened by name give the same message, so two identical boxes are
  // expected.
  ASSERT_EQ(backend.message_boxes().size(), 2u);
  EXPECT_EQ(backend.message_boxes()[0].text, backend.message_boxes()[1].text);
  EXPECT_NE(backend.message_boxes()[0].text.find("not a JPEG or GIF"), std::string::npos);

  input::drop_files(hwnd(), {"pic.gif"});
  backend.dispatch_pending();
  expect_painted_picture("pic.gif");
}

TEST_F(PicturesTest, NoTimerAndAClickInTheWindowChangeNothing) {
  start();
  window->open_file("pic.gif");
  backend.dispatch_pending();
  // The timer is set directly, and the clock runs 6000 past its 500 interval. Neither the timer
  // nor the click may change the picture or show a box.
  SetTimer(hwnd(), 1, 500);
  backend.advance_clock(6000);
  input::left_button_down(hwnd(), POINT{5, 5});
  backend.dispatch_pending();
  expect_painted_picture("pic.gif");
  EXPECT_TRUE(backend.message_boxes().empty());
}

TEST_F(PicturesTest, PageDownAndTheWheelMoveAPictureLargerThanTheScreen) {
  // 900×700 is larger than the 640×480 screen, so the vertical bar must be shown.
  write_targa(work / "big.tga", 900, 700);
  ASSERT_EQ(convert("big.tga big.gif"), 0);
  start();
  window->open_file("big.gif");
  backend.dispatch_pending();
  ASSERT_TRUE(find_window(hwnd())->vscroll.shown());
  input::key_down(hwnd(), VK_NEXT, 0);
  input::wheel(hwnd(), -WHEEL_DELTA, 0);
  input::key_down(hwnd(), VK_RIGHT, 0);
  backend.dispatch_pending();
  EXPECT_EQ(window->view().nVscrollPos, 23);
  EXPECT_EQ(window->view().nHscrollPos, 1);
  EXPECT_GT(window->view().win_yoffset, 0);
  const Surface& surface = find_window(hwnd())->surface;
  // The surface origin shows the picture pixel at the view's current offsets.
  EXPECT_EQ(surface.at(0, 0),
            picture_color(window->view().win_xoffset, window->view().win_yoffset));
}

TEST_F(PicturesTest, TheCommandLineOpensJpegAndGifOnly) {
  start();
  window->open_file("pic.tga");
  window->open_file("absent.gif");
  // Both failures leave no picture loaded and the bare caption.
  ASSERT_EQ(backend.message_boxes().size(), 2u);
  EXPECT_EQ(backend.message_boxes()[0].text, "Cannot open pic.tga: not a JPEG or GIF file name.");
  EXPECT_EQ(backend.message_boxes()[1].text, "Cannot open absent.gif!");
  EXPECT_EQ(current_picture().image_loaded, 0);
  EXPECT_EQ(caption(), "Picvane");
  window->open_file("pic.jpg");
  backend.dispatch_pending();
  expect_painted_picture("pic.jpg");
}

TEST_F(PicturesTest, ACorruptFileEndsWithTheFatalBoxAndExitStatus1) {
  std::vector<uint8_t> bytes = file_bytes(work / "pic.gif");
  // Keeping half of a GIF makes the decode fail. run() returns 1 after a single fatal box.
  bytes.resize(bytes.size() / 2);
  write_bytes(work / "bad.gif", bytes);
  start();
  window->open_file("bad.gif");
  EXPECT_EQ(window->run(), 1);
  ASSERT_EQ(backend.message_boxes().size(), 1u);
  EXPECT_EQ(backend.message_boxes()[0].caption, "Picvane Fatal Error");
  EXPECT_TRUE(window->fatal_error_shown());
}

TEST_F(PicturesTest, ExitReleasesThePictureAndEndsWithStatus0) {
  start();
  window->open_file("pic.jpg");
  // Exit is chosen before run(), so run() returns 0 with the window destroyed and the picture
  // released.
  input::choose_menu_command(hwnd(), kExit);
  EXPECT_EQ(window->run(), 0);
  EXPECT_FALSE(IsWindow(hwnd()));
  EXPECT_EQ(current_picture().image_loaded, 0);
}

// The viewer browses only what it opens: the Targa beside its pictures is
// passed over.
TEST_F(ViewerTest, BrowsingPassesOverFilesTheViewerDoesNotOpen) {
  write_targa(work / "src.tga", 50, 30);
  fs::create_directory(work / "b");
  fs::copy_file(work / "src.tga", work / "b" / "b.tga");
  ASSERT_EQ(convert("src.tga b/a.jpg"), 0);
  ASSERT_EQ(convert("src.tga b/c.gif"), 0);
  start();
  // Starting from b/a.jpg, each space goes to the next openable file and wraps around: c.gif,
  // a.jpg, c.gif, with b.tga skipped.
  ASSERT_TRUE(window->open_arguments({"b/a.jpg"}));
  backend.dispatch_pending();
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    input::key_down(hwnd(), VK_SPACE, 0);
    backend.dispatch_pending();
    seen.push_back(caption());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Picvane - b/c.gif 50x30", "Picvane - b/a.jpg 50x30",
                                            "Picvane - b/c.gif 50x30"}));
  EXPECT_TRUE(backend.message_boxes().empty());
}

}  // namespace
}  // namespace pv::viewer::testing
