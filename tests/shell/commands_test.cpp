// picvane's commands: loading each format, the save table against
// picvane-convert, fatal errors, the command line, About and closing.

#include <cstdlib>

#include "app/about_box.h"
#include "app/file_dialogs.h"
#include "app/menu.h"
#include "batch/name_list.h"
#include "core/options.h"
#include "jpeghost/errors.h"
#include "picture_helpers.h"
#include "shell/picvane_window.h"
#include "shell/resources.h"
#include "support/desktop_fixture.h"

namespace pv::shell::testing {
namespace {

using namespace pv::desktop_testing;
using ShellTest = DesktopTest<PicvaneWindow>;

using namespace pv::win;
using namespace pv::app;

class CommandsTest : public ShellTest {
 protected:
  // The window is not started here, so each test can make more files before it calls start().
  void SetUp() override {
    // Wide enough for a one-line menu bar.
    write_targa(work / "pic.tga", 230, 150);
    ASSERT_EQ(convert("pic.tga pic.jpg"), 0);
    ASSERT_EQ(convert("pic.tga pic.gif"), 0);
  }

  // The format button decides the extension: a name of pic opened with the JPEG button loads
  // pic.jpg, as the caption check below confirms.
  void open_through_dialog(int format_button, const std::string& name) {
    then([=] {
      input::click(item(format_button));
      input::type_text(item(kIdName), name);
      input::click(item(IDOK));
    });
    command(kOpen);
  }

  void save_through_dialog(int format_button, const std::string& name) {
    then([=] {
      input::click(item(format_button));
      input::type_text(item(kIdName), name);
      input::click(item(IDOK));
    });
    command(kSave);
  }

  void expect_painted_picture() {
    const Picture& p = current_picture();
    const Surface& surface = find_window(hwnd())->surface;
    ASSERT_GE(surface.width, p.image_width);
    ASSERT_GE(surface.height, p.bmHeight);
    int mismatches = 0;
    for (int y = 0; y < p.bmHeight; ++y) {
      for (int x = 0; x < p.image_width; ++x) {
        // Every mismatch is counted, but only the first three are reported one by one, which keeps
        // a wrong picture from flooding the output.
        if (surface.at(x, y) != picture_color(x, y) && mismatches++ < 3) {
          ADD_FAILURE() << "pixel " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
};

TEST_F(CommandsTest, EachFormatLoadsPaintsAndEnablesTheCommandsThatNeedAPicture) {
  struct Case {
    int button;
    const char* name;
    bool eight_bit;
  };
  // Only the GIF load is expected to give an 8-bit picture.
  const Case cases[] = {{kIdJpeg, "pic", false}, {kIdGif, "pic", true}, {kIdTarga, "pic", false}};
  start();
  // These commands need a picture, so they must be greyed before anything is loaded and enabled
  // after each load.
  for (UINT id :
       {kSave, kHsvAdjustment, kColorBalance, kRotate, kFlipHorizontal, kFlipVertical, kResize}) {
    EXPECT_EQ(menu_state(hwnd(), id), MF_GRAYED) << id;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    open_through_dialog(c.button, c.name);
    const Picture& p = current_picture();
    ASSERT_EQ(p.image_loaded, 1);
    EXPECT_EQ(p.is_8bit(), c.eight_bit);
    const std::string extension = c.button == kIdJpeg  ? ".jpg"
                                  : c.button == kIdGif ? ".gif"
                                                       : ".tga";
    EXPECT_EQ(caption(), "Picvane - pic" + extension + " " + std::to_string(p.image_width) + "x" +
                             std::to_string(p.bmHeight));
    expect_painted_picture();
    for (UINT id :
         {kSave, kHsvAdjustment, kColorBalance, kRotate, kFlipHorizontal, kFlipVertical, kResize}) {
      EXPECT_EQ(menu_state(hwnd(), id), 0u) << id;
    }
  }
  // A GIF leaves the 8-bit option as it was.
  EXPECT_EQ(options().Use_8bitBm, 0);
}

TEST_F(CommandsTest, CancellingOpenKeepsPictureCaptionAndName) {
  start();
  open_through_dialog(kIdGif, "pic");
  const std::string before = caption();
  then([] { input::click(item(IDCANCEL)); });
  command(kOpen);
  EXPECT_EQ(caption(), before);
  // Cancel keeps the file name remembered from the last Open, pic.gif.
  EXPECT_EQ(window->dialogs().FileName, "pic.gif");
  EXPECT_EQ(current_picture().image_loaded, 1);
}

// Three sources times five save formats make fifteen saves. Each is compared byte for byte with
// the converter given the same input and output letters; for example, ours-jb.bmp is compared with
// theirs-jb.bmp.
TEST_F(CommandsTest, EverySaveRowWritesWhatPicvaneConvertWrites) {
  struct Row {
    int button;
    char letter;
    const char* extension;
  };
  const Row rows[] = {{kIdJpeg, 'j', ".jpg"},
                      {kIdBmp, 'b', ".bmp"},
                      {kIdOs2Bmp, 'o', ".bmp"},
                      {kIdGif, 'g', ".gif"},
                      {kIdTarga, 't', ".tga"}};
  struct Source {
    int button;
    const char* file;
    char letter;
  };
  const Source sources[] = {
      {kIdJpeg, "pic.jpg", 'j'}, {kIdGif, "pic.gif", 'g'}, {kIdTarga, "pic.tga", 't'}};
  start();
  for (const Source& source : sources) {
    open_through_dialog(source.button, source.file);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(source.file) + " as " + row.letter);
      const std::string ours = std::string("ours-") + source.letter + row.letter + row.extension;
      const std::string theirs =
          std::string("theirs-") + source.letter + row.letter + row.extension;
      save_through_dialog(row.button, ours);
      // For example, the JPEG source saved as a Windows BMP runs "-i j -f b pic.jpg
      // theirs-jb.bmp".
      ASSERT_EQ(convert(std::string("-i ") + source.letter + " -f " + row.letter + " " +
                        source.file + " " + theirs),
                0);
      const auto saved = file_bytes(work / ours);
      EXPECT_GT(saved.size(), 0u);
      EXPECT_EQ(saved, file_bytes(work / theirs));
    }
  }
  // The last source opened was pic.tga; saving under other names does not change the name in the
  // caption.
  EXPECT_EQ(caption().rfind("Picvane - pic.tga ", 0), 0u);
}

TEST_F(CommandsTest, ACorruptFileEndsWithTheFatalBoxAndExitStatus1) {
  std::vector<uint8_t> bytes = file_bytes(work / "pic.jpg");
  // Cut to a third of its length, with the first byte zeroed so that the decoder rejects the file
  // at once.
  bytes.resize(bytes.size() / 3);
  bytes[0] = 0x00;  // no start-of-image marker
  write_bytes(work / "bad.jpg", bytes);
  start();
  window->open_file("bad.jpg");
  // A fatal error ends the run with status 1 after the box is shown.
  EXPECT_EQ(window->run(), 1);
  ASSERT_EQ(backend.message_boxes().size(), 1u);
  const MessageBoxRecord& box = backend.message_boxes()[0];
  EXPECT_EQ(box.caption, "Picvane Fatal Error");
  EXPECT_EQ(box.owner, hwnd());
  EXPECT_EQ(box.icon, MB_ICONHAND);
  EXPECT_EQ(box.text.rfind("Not a JPEG file", 0), 0u) << box.text;
  EXPECT_TRUE(window->fatal_error_shown());
  // The decoder failed before its first pass: the caption the load began with stays.
  EXPECT_EQ(caption(), "Picvane - bad.jpg: loading...");
}

TEST_F(CommandsTest, TheCommandLineOpensByExtensionAndTellsWhatItCannotOpen) {
  fs::copy_file(work / "pic.gif", work / "UPPER.GIF");
  start();
  window->open_file("UPPER.GIF");
  backend.dispatch_pending();
  EXPECT_EQ(current_picture().image_loaded, 1);
  EXPECT_EQ(options().FileFormat, 'g');
  EXPECT_EQ(window->state().readname, "UPPER.GIF");
  EXPECT_EQ(caption().rfind("Picvane - UPPER.GIF ", 0), 0u);
  expect_painted_picture();

  // A fresh window, so the second part starts with no picture loaded.
  window.reset();
  start();
  window->open_file("notes.txt");
  // An unknown extension and a missing file give different messages, and neither loads a picture.
  window->open_file("absent.jpg");
  ASSERT_EQ(backend.message_boxes().size(), 2u);
  EXPECT_EQ(backend.message_boxes()[0].text,
            "Cannot open notes.txt: not a JPEG, GIF or Targa file name.");
  EXPECT_EQ(backend.message_boxes()[1].text, "Cannot open absent.jpg!");
  EXPECT_EQ(current_picture().image_loaded, 0);
  EXPECT_EQ(caption(), "Picvane");
}

TEST_F(CommandsTest, TheFirstDroppedFileOpensAsTheCommandLineOpensIt) {
  fs::copy_file(work / "pic.gif", work / "UPPER.GIF");
  start();
  input::drop_files(hwnd(), {"notes.txt"});
  backend.dispatch_pending();
  ASSERT_EQ(backend.message_boxes().size(), 1u);
  EXPECT_EQ(backend.message_boxes()[0].text,
            "Cannot open notes.txt: not a JPEG, GIF or Targa file name.");
  EXPECT_EQ(caption(), "Picvane");

  // Only the first dropped file is opened; the notes.txt that follows it adds no box.
  input::drop_files(hwnd(), {"UPPER.GIF", "notes.txt"});
  backend.dispatch_pending();
  EXPECT_EQ(backend.message_boxes().size(), 1u);
  EXPECT_EQ(options().FileFormat, 'g');
  EXPECT_EQ(window->state().readname, "UPPER.GIF");
  EXPECT_EQ(caption().rfind("Picvane - UPPER.GIF ", 0), 0u);
  expect_painted_picture();
}

// A drop asks before it leaves an edited picture; one that fails to load is
// told and the edited picture stays.
TEST_F(CommandsTest, ADroppedFileAsksBeforeLeavingEditsAndAFailedOneKeepsThePicture) {
  // A GIF cut to 40 bytes cannot load, which drives the failure case.
  std::vector<uint8_t> bytes = file_bytes(work / "pic.gif");
  bytes.resize(40);
  write_bytes(work / "cut.gif", bytes);
  start();
  window->open_file("pic.tga");
  backend.dispatch_pending();
  command(kFlipHorizontal);
  const Picture& picture = current_picture();
  // A copy of the flipped pixels, 150 rows of row_stride bytes, to check later that the edited
  // picture stayed.
  const std::vector<uint8_t> flipped(picture.hpixels.data(),
                                     picture.hpixels.data() + picture.row_stride() * 150);
  const auto picture_kept = [&] {
    return current_picture().image_width == 230 &&
           std::equal(flipped.begin(), flipped.end(), current_picture().hpixels.data());
  };

  // Answering No keeps the edited picture, and the drop loads nothing.
  backend.answer_message_box(IDNO);
  input::drop_files(hwnd(), {"pic.gif"});
  backend.dispatch_pending();
  ASSERT_EQ(backend.message_boxes().size(), 1u);
  EXPECT_EQ(backend.message_boxes()[0].text, "pic.tga has changes that are not saved. Leave it?");
  EXPECT_EQ(backend.message_boxes()[0].buttons, MB_YESNO);
  EXPECT_TRUE(picture_kept());

  backend.answer_message_box(IDYES);
  input::drop_files(hwnd(), {"cut.gif"});
  backend.dispatch_pending();
  // Three boxes: the first question, the question for cut.gif, and its load failure.
  ASSERT_EQ(backend.message_boxes().size(), 3u);
  const MessageBoxRecord& failure = backend.message_boxes()[2];
  EXPECT_EQ(failure.caption, "Picvane");
  EXPECT_EQ(failure.text.rfind("cut.gif: ", 0), 0u) << failure.text;
  // A failed drop is reported in a normal box, not as a fatal error, and the picture, name,
  // caption and format all stay as they were.
  EXPECT_FALSE(window->fatal_error_shown());
  EXPECT_TRUE(picture_kept());
  EXPECT_EQ(caption(), "Picvane - pic.tga 230x150");
  EXPECT_EQ(window->state().readname, "pic.tga");
  EXPECT_EQ(options().FileFormat, 't');
}

TEST(FormatOfExtensionTest, OneTableKnowsEveryExtensionInAnyCase) {
  EXPECT_EQ(format_of_extension("a.jpg"), PictureFormat::Jpeg);
  EXPECT_EQ(format_of_extension("a.JPEG"), PictureFormat::Jpeg);
  EXPECT_EQ(format_of_extension("a.Jpe"), PictureFormat::Jpeg);
  EXPECT_EQ(format_of_extension("a.jfif"), PictureFormat::Jpeg);
  EXPECT_EQ(format_of_extension("dir.x/a.Gif"), PictureFormat::Gif);
  EXPECT_EQ(format_of_extension("a.tga"), PictureFormat::Targa);
  // A BMP is known, saved, never opened.
  EXPECT_EQ(format_of_extension("a.bmp"), PictureFormat::WindowsBmp);
  EXPECT_FALSE(can_open(PictureFormat::WindowsBmp));
  // Only the last path component counts, so a dot in a directory name gives no format, and jpgx is
  // not jpg.
  EXPECT_EQ(format_of_extension("dir.jpg/a"), std::nullopt);
  EXPECT_EQ(format_of_extension("a.jpgx"), std::nullopt);
}

TEST_F(CommandsTest, AboutShowsItsLinesAndClosesWithItsButton) {
  start();
  std::string title;
  std::string caption_text;
  then([&] {
    char text[64];
    GetDlgItemText(dialog(), app::kIdAboutTitle, text, sizeof text);
    title = text;
    GetWindowText(dialog(), text, sizeof text);
    caption_text = text;
    input::click(item(app::kIdAboutClose));
  });
  command(kAbout);
  EXPECT_EQ(title, "Picvane v1.1");
  EXPECT_EQ(caption_text, "Picvane");
  EXPECT_EQ(top_level_windows().size(), 1u);
}

TEST_F(CommandsTest, ExitReleasesThePictureAndEndsWithStatus0) {
  start();
  open_through_dialog(kIdGif, "pic");
  // Exit chosen from the menu ends the run with status 0, destroys the window and frees the
  // picture.
  input::choose_menu_command(hwnd(), kExit);
  EXPECT_EQ(window->run(), 0);
  EXPECT_FALSE(IsWindow(hwnd()));
  EXPECT_EQ(current_picture().image_loaded, 0);
}

TEST_F(CommandsTest, TheTablesCommandsRunAndOthersDoNothing) {
  start();
  // A greyed command sent without a picture, and a number no menu holds:
  // neither changes anything, opens anything or ends the program.
  const UINT save_state = menu_state(hwnd(), kSave);
  // Sent with no picture loaded: greyed commands and the unknown number 999 must change nothing.
  SendMessage(hwnd(), WM_COMMAND, kFlipVertical, 0);
  SendMessage(hwnd(), WM_COMMAND, kRotate, 0);
  SendMessage(hwnd(), WM_COMMAND, 999, 0);
  backend.dispatch_pending();
  EXPECT_TRUE(IsWindow(hwnd()));
  EXPECT_EQ(top_level_windows().size(), 1u);
  EXPECT_TRUE(backend.message_boxes().empty());
  EXPECT_EQ(caption(), "Picvane");
  EXPECT_EQ(menu_state(hwnd(), kSave), save_state);
  EXPECT_EQ(current_picture().image_loaded, 0);

  // With a picture the same message runs the table's command.
  window->open_file("pic.tga");
  backend.dispatch_pending();
  // Rotating the 230x150 picture swaps its sides to 150x230.
  SendMessage(hwnd(), WM_COMMAND, kRotate, 0);
  EXPECT_EQ(current_picture().image_width, 150);
  EXPECT_EQ(current_picture().bmHeight, 230);
}

TEST_F(CommandsTest, ALeftClickStopsTheSlideShowAndBatchConversion) {
  start();
  // Both flags are set by hand and a name is queued, so a single click must clear all three.
  batch().SlideShow = 1;
  batch().BatchCompress = 1;
  compress_add_name("pic.gif");
  input::left_button_down(hwnd(), POINT{5, 5});
  backend.dispatch_pending();
  EXPECT_EQ(batch().SlideShow, 0);
  EXPECT_EQ(batch().BatchCompress, 0);
  EXPECT_FALSE(batch().piclist);
}

}  // namespace
}  // namespace pv::shell::testing
