// The options file, the option commands and the two option dialogs.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "app/menu.h"
#include "app/option_dialogs.h"
#include "app/options_file.h"
#include "core/options.h"
#include "picture_helpers.h"
#include "shell/picvane_window.h"
#include "shell/resources.h"
#include "support/bounded.h"
#include "support/desktop_fixture.h"

namespace pv::shell::testing {
namespace {

using namespace pv::desktop_testing;
using ShellTest = DesktopTest<PicvaneWindow>;

using namespace pv::win;
using namespace pv::app;

// Builds the bytes a saved options file is expected to hold. It appends the directory's characters
// and one line feed to the given field bytes, because the file keeps the temporary directory as a
// text line after the fixed binary fields.
std::vector<uint8_t> with_directory(std::vector<uint8_t> fields, const std::string& directory) {
  fields.insert(fields.end(), directory.begin(), directory.end());
  fields.push_back('\n');
  return fields;
}

// Adds nothing to the desktop fixture. It only groups the options tests under one name.
class OptionsTest : public ShellTest {};

// With no options file present, the save writes eleven field bytes and then the work directory
// line. Bytes 5 to 10 hold Quality, ShowScrollBars, AutoResize, Use_8bitBm, sshow_looping and
// use_tmpfile, the same order the three-byte test checks. The defaults there are 75, 0, 1, 0, 0
// and 0.
TEST_F(OptionsTest, SaveAllOptionsWritesTheDefaultsAndTheWorkDirectory) {
  start();
  command(kSaveAllOptions);
  EXPECT_EQ(file_bytes(work / "picvane.sav"),
            with_directory({1, 1, 'j', 'j', 1, 75, 0, 1, 0, 0, 0}, work.string()));
  EXPECT_EQ(window->state().OptionsFileName, (work / "picvane.sav").string());
}

// Only bytes 0 to 2 come from the file. Each later field reads as 0xFF, which the signed option
// fields hold as -1. With no directory line, TempPath keeps the work directory.
TEST_F(OptionsTest, AThreeByteFileSetsThreeFieldsAndTheRestReadAsMinusOne) {
  write_bytes(work / "picvane.sav", {0, 0, 'g'});
  start();
  const Options& o = options();
  EXPECT_EQ(o.Dithering, 0);
  EXPECT_EQ(o.TwoPassQuant, 0);
  EXPECT_EQ(o.FileFormat, 'g');
  // The missing letter (0xFF) is no format: it reads as JPEG.
  EXPECT_EQ(o.SaveFileFormat, 'j');
  EXPECT_EQ(o.Quality, -1);
  EXPECT_EQ(o.ShowScrollBars, -1);
  EXPECT_EQ(o.AutoResize, -1);
  EXPECT_EQ(o.Use_8bitBm, -1);
  EXPECT_EQ(o.sshow_looping, -1);
  EXPECT_EQ(o.use_tmpfile, -1);
  EXPECT_EQ(o.TempPath, work.string());
  // Nonzero flags are on, and the menu shows them so.
  EXPECT_EQ(menu_state(hwnd(), kAutoResize) & MF_CHECKED, MF_CHECKED);
  // ShowScrollBars is -1 and so set, but AutoResize is -1 and so on too. Auto-resize greys the
  // Show Scrollbars item, as the menu toggle test shows.
  EXPECT_EQ(menu_state(hwnd(), kShowScrollbars) & MF_GRAYED, MF_GRAYED);
  EXPECT_EQ(menu_state(hwnd(), kEightBitBitmap) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(menu_state(hwnd(), kCycleSlideshow) & MF_CHECKED, MF_CHECKED);
}

// With both letters missing, FileFormat and SaveFileFormat both fall back to 'j'. So the Open
// dialog starts with the JPEG button checked, and Save writes a JPEG file.
TEST_F(OptionsTest, AForeignFormatLetterOpensAndSavesAsJpeg) {
  write_targa(work / "cat.tga", 40, 30);
  // A return of 0 means the JPEG named cat.jpg now exists for the Open dialog to load.
  ASSERT_EQ(convert("cat.tga cat.jpg"), 0);
  // Two bytes: both format letters are missing.
  write_bytes(work / "picvane.sav", {0, 0});
  start();
  EXPECT_EQ(options().FileFormat, 'j');
  EXPECT_EQ(options().SaveFileFormat, 'j');
  // These queued steps act on the dialog that the following command shows. Typing the name and
  // pressing Ok opens the picture.
  then([&] {
    EXPECT_EQ(IsDlgButtonChecked(dialog(), kIdJpeg), 1);
    input::type_text(item(kIdName), "cat.jpg");
    input::click(item(IDOK));
  });
  command(kOpen);
  EXPECT_EQ(caption(), "Picvane - cat.jpg 40x30");
  // Rotating swaps the sides, so 40x30 becomes 30x40 in the caption.
  command(kRotate);
  EXPECT_EQ(caption(), "Picvane - cat.jpg 30x40");
  // The typed name has no extension, yet the file appears as turned.jpg, so the extension comes
  // from the JPEG save format.
  then([&] {
    input::type_text(item(kIdName), "turned");
    input::click(item(IDOK));
  });
  command(kSave);
  const std::vector<uint8_t> saved = file_bytes(work / "turned.jpg");
  ASSERT_GT(saved.size(), 2u);
  // 0xFF 0xD8 is the JPEG start-of-image marker.
  EXPECT_EQ(saved[0], 0xFF);
  EXPECT_EQ(saved[1], 0xD8);
}

// Blanks in the directory survive because the directory is a whole line of its own after the fixed
// bytes. Quality 40 shows that the binary fields round-trip in the same file.
TEST_F(OptionsTest, ADirectoryWithBlanksSurvivesSaveAndLoad) {
  const std::string blanks = (work / "my temp dir").string();
  start();
  options().TempPath = blanks;
  options().Quality = 40;
  command(kSaveAllOptions);
  // Destroying the first window lets the second start read back the file just written.
  window.reset();
  start();
  EXPECT_EQ(options().TempPath, blanks);
  EXPECT_EQ(options().Quality, 40);
}

TEST_F(OptionsTest, AFileWithoutDirectoryKeepsTheWorkDirectory) {
  // Eleven bytes and no line: every field comes from the file, and TempPath keeps the work
  // directory.
  write_bytes(work / "picvane.sav", {1, 0, 't', 'b', 0, 90, 1, 0, 1, 0, 1});
  start();
  const Options& o = options();
  EXPECT_EQ(o.TwoPassQuant, 0);
  EXPECT_EQ(o.SaveFileFormat, 'b');
  EXPECT_EQ(o.Quality, 90);
  EXPECT_EQ(o.AutoResize, 0);
  EXPECT_EQ(o.use_tmpfile, 1);
  EXPECT_EQ(o.TempPath, work.string());
  // Auto-resize off with Show Scrollbars set: both bars shown, item enabled and checked.
  EXPECT_EQ(o.ShowScrollBars, 1);
  EXPECT_TRUE(find_window(hwnd())->hscroll.shown());
  EXPECT_TRUE(find_window(hwnd())->vscroll.shown());
  // Comparing for equality with MF_CHECKED also proves that the grey bit is clear.
  EXPECT_EQ(menu_state(hwnd(), kShowScrollbars), MF_CHECKED);
  EXPECT_EQ(menu_state(hwnd(), kAutoResize), 0u);
}

TEST_F(OptionsTest, AnOptionsFileThatCannotBeCreatedIsTold) {
  // A directory at the file's path makes creating the file fail.
  fs::create_directory(work / "picvane.sav");
  start();
  command(kSaveAllOptions);
  ASSERT_EQ(backend.message_boxes().size(), 1u);
  EXPECT_EQ(backend.message_boxes()[0].text, "Unable to create options file");
  EXPECT_EQ(backend.message_boxes()[0].caption, "Error");
  EXPECT_EQ(backend.message_boxes()[0].icon, MB_ICONEXCLAMATION);
}

// Started in a directory deleted meanwhile, the program says so and has no
// options file: none is read, and Save All Options writes none.
TEST_F(OptionsTest, ADeletedWorkDirectoryMeansNoOptionsFile) {
  // The program then starts in a directory that no longer exists.
  fs::remove_all(work);
  start();
  ASSERT_EQ(backend.message_boxes().size(), 1u);
  EXPECT_EQ(backend.message_boxes()[0].text,
            "The working directory no longer exists: no options file is read or saved.");
  EXPECT_EQ(backend.message_boxes()[0].icon, MB_ICONEXCLAMATION);
  EXPECT_EQ(window->state().OptionsFileName, "");
  // 75 is the default quality, since no file was read.
  EXPECT_EQ(options().Quality, 75);
  command(kSaveAllOptions);
  ASSERT_EQ(backend.message_boxes().size(), 2u);
  EXPECT_EQ(backend.message_boxes()[1].text, "Unable to create options file");
  // With an empty file name, the save must not fall back to a file in the root directory.
  EXPECT_FALSE(fs::exists("/picvane.sav"));
}

// The options file is a symbolic link, first to an existing file and then to a missing one. Each
// save replaces the link with a regular file of defaults. The existing target keeps its bytes, and
// the missing target is never created.
TEST_F(OptionsTest, SaveAllOptionsReplacesALinkAndNeverWritesWhereItPoints) {
  const std::vector<uint8_t> elsewhere = {'k', 'e', 'p', 't', '\n'};
  fs::create_directory(work / "other");
  write_bytes(work / "other" / "kept.sav", elsewhere);
  const std::vector<uint8_t> expected =
      with_directory({1, 1, 'j', 'j', 1, 75, 0, 1, 0, 0, 0}, work.string());
  for (const fs::path& points_to : {work / "other" / "kept.sav", work / "other" / "none.sav"}) {
    SCOPED_TRACE(points_to.string());
    fs::remove(work / "picvane.sav");
    fs::create_symlink(points_to, work / "picvane.sav");
    window.reset();
    start();
    // Resetting to defaults makes the saved bytes equal the expected ones, whatever start read
    // through the link.
    options() = Options{};
    options().TempPath = work.string();
    command(kSaveAllOptions);
    EXPECT_TRUE(backend.message_boxes().empty());
    EXPECT_FALSE(fs::is_symlink(work / "picvane.sav"));
    EXPECT_EQ(file_bytes(work / "picvane.sav"), expected);
    EXPECT_EQ(file_bytes(work / "other" / "kept.sav"), elsewhere);
    EXPECT_FALSE(fs::exists(work / "other" / "none.sav"));
  }
  // Only the two expected names remain in the work directory, so the save leaves no other file
  // behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(work))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"other", "picvane.sav"}));
}

// Started over a FIFO, a device or a file whose last line never ends, the
// program comes up with its options read as far as they go.
TEST_F(OptionsTest, SpecialOrEndlessOptionsFilesNeitherBlockNorGrow) {
  struct Case {
    const char* name;
    std::function<void()> make;
    // When nonzero, this is the exact TempPath length expected.
    size_t temp_path_size;  // 0: the work directory is kept
  };
  const fs::path file = work / "picvane.sav";
  const Case cases[] = {
      {"FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, 0},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, 0},
      {"a gigabyte without a line feed",
       [&] {
         // A valid eleven-byte record is followed by 'x' with no line feed. Truncating to 1 << 30
         // then pads the file with zero bytes to one gigabyte, so the directory line never ends.
         write_bytes(file, {1, 1, 'j', 'j', 1, 75, 0, 1, 0, 0, 0, 'x'});
         ASSERT_EQ(truncate(file.c_str(), off_t{1} << 30), 0);
       },
       127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    c.make();
    // The case passes only when the outcome is the empty string, meaning start returned in time
    // and the check held. For the FIFO and for /dev/zero, the expected Quality of 75 and the kept
    // work directory show that no field was taken from them; zero bytes would have given Quality
    // 0.
    const std::string outcome = test::run_bounded(
        [&] {
          start();
          const size_t expected = c.temp_path_size == 0 ? work.string().size() : c.temp_path_size;
          return options().TempPath.size() == expected && options().Quality == 75;
        },
        {20, 256});
    EXPECT_EQ(outcome, "");
  }
}

TEST_F(OptionsTest, MenuTogglesFollowTheirOptions) {
  start();
  // A true-colour display enables the 8-bit item.
  EXPECT_EQ(menu_state(hwnd(), kEightBitBitmap), 0u);
  command(kEightBitBitmap);
  EXPECT_EQ(options().Use_8bitBm, 1);
  EXPECT_EQ(menu_state(hwnd(), kEightBitBitmap), MF_CHECKED);
  command(kCycleSlideshow);
  EXPECT_EQ(options().sshow_looping, 1);
  EXPECT_EQ(menu_state(hwnd(), kCycleSlideshow), MF_CHECKED);

  // Auto-resize starts on, which greys Show Scrollbars, and choosing a greyed item fails.
  EXPECT_EQ(menu_state(hwnd(), kShowScrollbars), MF_GRAYED);
  EXPECT_FALSE(input::choose_menu_command(hwnd(), kShowScrollbars));
  // Turning auto-resize off enables Show Scrollbars, still unchecked.
  command(kAutoResize);
  EXPECT_EQ(options().AutoResize, 0);
  EXPECT_EQ(menu_state(hwnd(), kAutoResize), 0u);
  EXPECT_EQ(menu_state(hwnd(), kShowScrollbars), 0u);
  command(kShowScrollbars);
  EXPECT_EQ(menu_state(hwnd(), kShowScrollbars), MF_CHECKED);
  EXPECT_TRUE(find_window(hwnd())->hscroll.shown());
  // Auto-resize on greys Show Scrollbars but keeps it set for next time.
  command(kAutoResize);
  EXPECT_EQ(options().ShowScrollBars, 1);
  EXPECT_EQ(menu_state(hwnd(), kShowScrollbars) & MF_GRAYED, MF_GRAYED);
  // Turning auto-resize off again restores the kept ShowScrollBars of 1, so the bars come back.
  command(kAutoResize);
  EXPECT_EQ(options().ShowScrollBars, 1);
  EXPECT_TRUE(find_window(hwnd())->vscroll.shown());
}

// Runs the same window on a display of 256 colours.
class EightBitDisplayTest : public ShellTest {
 protected:
  EightBitDisplayTest() : ShellTest(DisplayDepth::Colors256) {}
};

TEST_F(EightBitDisplayTest, A256ColorDisplayGreysThe8BitItem) {
  start();
  // On a 256-colour display the 8-bit item is greyed and cannot be chosen.
  EXPECT_EQ(menu_state(hwnd(), kEightBitBitmap), MF_GRAYED);
  EXPECT_FALSE(input::choose_menu_command(hwnd(), kEightBitBitmap));
}

TEST_F(OptionsTest, QualityIsReadFromThreeCharacters) {
  struct Case {
    const char* typed;
    bool accepted;
    int16_t quality;
  };
  // Only the first three characters are read. "1000" gives "100" and so 100; "abc" reads as 0 and
  // is accepted; " 42" gives 42. "-1" and "101" fall outside 0 to 100 and are refused.
  const Case cases[] = {{"1000", true, 100}, {"abc", true, 0},   {" 42", true, 42},
                        {"-1", false, 75},   {"101", false, 75}, {"0", true, 0}};
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    options().Quality = 75;
    const size_t boxes = backend.message_boxes().size();
    then([&] {
      input::type_text(item(app::kIdQuality), c.typed);
      input::click(item(IDOK));
    });
    // After the refusal message the dialog stays up, so a second queued step cancels it and
    // Quality keeps its 75.
    if (!c.accepted) then([] { input::click(item(IDCANCEL)); });
    command(kJpegOptions);
    EXPECT_EQ(options().Quality, c.quality);
    EXPECT_EQ(backend.message_boxes().size(), boxes + (c.accepted ? 0 : 1));
    if (!c.accepted) {
      EXPECT_EQ(backend.message_boxes().back().text,
                "The quality factor must be between 0 and 100.");
      EXPECT_EQ(backend.message_boxes().back().caption, "Picvane");
    }
  }
}

TEST_F(OptionsTest, JpegOptionsDialogShowsAndStoresTheSettings) {
  start();
  bool shown_right = false;
  then([&] {
    // The defaults show two-pass, dithering and optimization checked, and one-pass unchecked.
    shown_right = IsDlgButtonChecked(dialog(), app::kIdTwoPass) == 1 &&
                  IsDlgButtonChecked(dialog(), app::kIdOnePass) == 0 &&
                  IsDlgButtonChecked(dialog(), app::kIdDithering) == 1 &&
                  IsDlgButtonChecked(dialog(), app::kIdOptimization) == 1;
    input::click(item(app::kIdOnePass));
    input::click(item(app::kIdDithering));
    input::click(item(app::kIdOptimization));
    input::click(item(IDOK));
  });
  command(kJpegOptions);
  EXPECT_TRUE(shown_right);
  EXPECT_EQ(options().TwoPassQuant, 0);
  EXPECT_EQ(options().Dithering, 0);
  EXPECT_EQ(options().Optim, 0);

  // Cancel discards the radio change, so TwoPassQuant stays at the 0 stored by the previous Ok.
  then([&] {
    input::click(item(app::kIdTwoPass));
    input::click(item(IDCANCEL));
  });
  command(kJpegOptions);
  EXPECT_EQ(options().TwoPassQuant, 0);
}

TEST_F(OptionsTest, MemoryOptionsStoresTheFullPathOfARelativeDirectory) {
  fs::create_directory(work / "spill");
  start();
  then([&] {
    input::click(item(app::kIdTemporaryFile));
    input::type_text(item(app::kIdTempDirectory), "spill");
    input::click(item(IDOK));
  });
  command(kMemoryOptions);
  EXPECT_EQ(options().use_tmpfile, 1);
  // The relative name "spill" is stored as a full path under the work directory.
  EXPECT_EQ(options().TempPath, (work / "spill").string());
  // The current directory is the work directory again after the dialog.
  EXPECT_EQ(fs::current_path(), work);
}

TEST_F(OptionsTest, MemoryOptionsRefusesADirectoryThatCannotBeEntered) {
  start();
  then([&] {
    input::click(item(app::kIdTemporaryFile));
    input::type_text(item(app::kIdTempDirectory), "missing");
    input::click(item(IDOK));
  });
  then([] { input::click(item(IDCANCEL)); });
  command(kMemoryOptions);
  ASSERT_EQ(backend.message_boxes().size(), 1u);
  EXPECT_EQ(backend.message_boxes()[0].text, "Invalid directory!");
  EXPECT_EQ(backend.message_boxes()[0].icon, MB_ICONEXCLAMATION);
  // Cancel puts the directory back but not the memory choice read at Ok.
  EXPECT_EQ(options().TempPath, work.string());
  EXPECT_EQ(options().use_tmpfile, 1);
}

}  // namespace
}  // namespace pv::shell::testing
