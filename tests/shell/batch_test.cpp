// Batch conversion and the slide show in picvane: the batch dialog, the
// timer's steps on the virtual clock, the stopping click and the files the
// conversion writes.

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "app/file_dialogs.h"
#include "app/menu.h"
#include "batch/name_list.h"
#include "batch/slide_show.h"
#include "core/options.h"
#include "picture_helpers.h"
#include "shell/batch_dialog.h"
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

// A control of the dialog in front.
HWND control(int id) {
  // The most recently shown dialog is the first entry of top_level_windows, so these lookups go to
  // the dialog that is open at the time.
  return GetDlgItem(top_level_windows().front(), id);
}

// Reads the list box entries from the backend's record of the control instead of sending list
// messages, so reading them cannot change the selection.
std::vector<std::string> entries_of(int list) {
  std::vector<std::string> entries;
  for (const ListEntry& e : find_window(control(list))->control.entries)
    entries.push_back(e.text);
  return entries;
}

std::vector<std::string> selected_of(int list) {
  std::vector<std::string> selected;
  for (const ListEntry& e : find_window(control(list))->control.entries) {
    if (e.selected) selected.push_back(e.text);
  }
  return selected;
}

std::string window_text(HWND hwnd) {
  char text[256];
  GetWindowText(hwnd, text, sizeof text);
  return text;
}

// Follows the batch name list through its next links, giving the names in the order they will be
// shown or converted.
std::vector<std::string> name_list() {
  std::vector<std::string> names;
  for (const slist* entry = batch().piclist.get(); entry != nullptr; entry = entry->next.get())
    names.push_back(entry->name);
  return names;
}

// Toggles the listing entries named, as clicks in a multiple-selection list.
void pick(const std::vector<std::string>& names) {
  // The listing is read once before any clicks. Selecting an entry does not reorder it, so the
  // indexes stay valid for every name.
  const std::vector<std::string> entries = entries_of(kIdList);
  for (const std::string& name : names) {
    const auto at = std::find(entries.begin(), entries.end(), name);
    // In a void helper an ASSERT ends only pick, not the calling test; the failure still marks the
    // test as failed.
    ASSERT_NE(at, entries.end()) << name;
    input::select_entry(control(kIdList), static_cast<int>(at - entries.begin()));
  }
}

class BatchTest : public ShellTest {
 protected:
  // Builds a 40x30 Targa and makes GIF and JPEG copies of it through the converter before the
  // window starts, so the dialog lists all three files.
  void SetUp() override {
    write_targa(work / "a.tga", 40, 30);
    ASSERT_EQ(convert("a.tga b.gif"), 0);
    ASSERT_EQ(convert("a.tga c.jpg"), 0);
    start();
    // The trailing slash lets full() build absolute names by plain concatenation, in the form the
    // dialogs store them.
    directory = fs::current_path().string() + "/";
  }

  // Runs Batch Conversion or Slideshow choosing `names` from the work directory.
  void choose(UINT id, const std::vector<std::string>& names) {
    then([=] {
      pick(names);
      input::click(item(kIdAdd));
      input::click(item(IDOK));
    });
    command(id);
  }
  void tick(uint64_t milliseconds) {
    // The clock moves first, then pending messages are dispatched, so any timer that has fallen
    // due fires inside this call.
    backend.advance_clock(milliseconds);
    backend.dispatch_pending();
  }
  std::string shown() const { return window->state().readname; }
  std::string full(const std::string& name) const { return directory + name; }

  std::string directory;
};

class SlideShowTest : public BatchTest {
 protected:
  // The next picture appears exactly `delay` ms after the previous one.
  void expect_next(const std::string& name, uint64_t delay = kNextSlideDelay) {
    // Checking at delay-1 and then at delay pins the step to the exact millisecond, in both
    // directions.
    const std::string before = shown();
    tick(delay - 1);
    EXPECT_EQ(shown(), before) << "too early for " << name;
    tick(1);
    EXPECT_EQ(shown(), full(name));
    // rfind with position 0 is a prefix test: the caption must start with the app name, the full
    // path and the 40x30 size.
    EXPECT_EQ(caption().rfind("Picvane - " + full(name) + " 40x30", 0), 0u) << caption();
  }
};

// a.tga appears at the first delay, then b.gif and c.jpg follow one next-slide delay each. One
// more delay ends the show and leaves c.jpg loaded; later ticks change nothing.
TEST_F(SlideShowTest, ThreeFilesShowAtHalfASecondThenFiveSecondsAfterEachAndTheThirdStays) {
  choose(kSlideshow, {"a.tga", "b.gif", "c.jpg"});
  EXPECT_EQ(batch().SlideShow, 1);
  expect_next("a.tga", kFirstSlideDelay);
  // The format option follows the file on screen: t for Targa, g for GIF, j for JPEG.
  EXPECT_EQ(options().FileFormat, 't');
  expect_next("b.gif");
  EXPECT_EQ(options().FileFormat, 'g');
  EXPECT_TRUE(current_picture().is_8bit());
  expect_next("c.jpg");
  EXPECT_EQ(options().FileFormat, 'j');
  tick(kNextSlideDelay);
  EXPECT_EQ(batch().SlideShow, 0);
  EXPECT_EQ(shown(), full("c.jpg"));
  EXPECT_EQ(current_picture().image_loaded, 1);
  tick(kNextSlideDelay * 3);
  EXPECT_EQ(shown(), full("c.jpg"));
}

// Every JPEG extension counts, in any case and with any letters in the name.
TEST_F(SlideShowTest, EveryJpegExtensionIsChosenAndShown) {
  // A non-ASCII name with spaces and an upper-case JFIF extension must both pass the dialog's
  // extension check without an error box.
  fs::copy_file(work / "c.jpg", work / "día de playa.jpeg");
  fs::copy_file(work / "c.jpg", work / "E.JFIF");
  choose(kSlideshow, {"día de playa.jpeg", "E.JFIF"});
  EXPECT_TRUE(backend.message_boxes().empty());
  EXPECT_EQ(name_list(), (std::vector<std::string>{full("día de playa.jpeg"), full("E.JFIF")}));
  expect_next("día de playa.jpeg", kFirstSlideDelay);
  EXPECT_EQ(options().FileFormat, 'j');
  expect_next("E.JFIF");
}

// A file replaced by a FIFO after it was chosen ends the show as a missing
// file does, without waiting for a writer.
TEST_F(SlideShowTest, AFileReplacedByAFifoEndsTheShowAsAMissingFileDoes) {
  // Runs once with the file deleted and once with a FIFO in its place. c.jpg is made again on each
  // round because the round before removed it.
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "FIFO" : "missing");
    fs::remove(work / "c.jpg");
    ASSERT_EQ(convert("a.tga c.jpg"), 0);
    // Opening a FIFO for reading blocks until a writer appears, so the body runs bounded. A hang
    // then comes back as an outcome instead of stopping the test run.
    const std::string outcome = test::run_bounded(
        [&] {
          choose(kSlideshow, {"a.tga", "c.jpg"});
          fs::remove(work / "c.jpg");
          // If the FIFO cannot be made, the body returns false and the round fails instead of
          // quietly testing the missing case twice.
          if (fifo && mkfifo((work / "c.jpg").c_str(), 0600) != 0) return false;
          tick(kFirstSlideDelay);
          tick(kNextSlideDelay);
          const auto& boxes = backend.message_boxes();
          // Both cases must end with exactly one box carrying this text.
          return boxes.size() == 1 && boxes[0].text == "Could not open file\n";
        },
        {20, 256});
    EXPECT_EQ(outcome, "");
  }
}

// With cycling on, every shown name goes back to the end of the list, so a, b, c repeats. A click
// stops the show, empties the list, and leaves a.tga on screen for good.
TEST_F(SlideShowTest, WithCyclingTheOrderRepeatsUntilAClick) {
  command(kCycleSlideshow);
  choose(kSlideshow, {"a.tga", "b.gif", "c.jpg"});
  expect_next("a.tga", kFirstSlideDelay);
  for (int round = 0; round < 2; ++round) {
    expect_next("b.gif");
    expect_next("c.jpg");
    expect_next("a.tga");
  }
  input::left_button_down(hwnd(), POINT{5, 5});
  backend.dispatch_pending();
  EXPECT_EQ(batch().SlideShow, 0);
  EXPECT_TRUE(name_list().empty());
  tick(kNextSlideDelay * 2);
  EXPECT_EQ(shown(), full("a.tga"));
}

// a.tga was taken from the list before cycling was switched on, so only b.gif and c.jpg go round
// from then on.
TEST_F(SlideShowTest, CyclingTurnedOnMidShowKeepsEveryNameShownFromThenOn) {
  choose(kSlideshow, {"a.tga", "b.gif", "c.jpg"});
  expect_next("a.tga", kFirstSlideDelay);
  command(kCycleSlideshow);
  expect_next("b.gif");
  expect_next("c.jpg");
  expect_next("b.gif");
  expect_next("c.jpg");
  EXPECT_EQ(name_list(), (std::vector<std::string>{full("b.gif"), full("c.jpg")}));
}

TEST_F(SlideShowTest, AClickDuringTheWaitStopsTheShowWithoutAnotherLoad) {
  choose(kSlideshow, {"a.tga", "b.gif", "c.jpg"});
  expect_next("a.tga", kFirstSlideDelay);
  const std::string before = caption();
  // The click lands 2000 ms into the wait for the next slide.
  tick(2000);
  input::left_button_down(hwnd(), POINT{5, 5});
  backend.dispatch_pending();
  tick(kNextSlideDelay * 2);
  EXPECT_EQ(batch().SlideShow, 0);
  EXPECT_EQ(shown(), full("a.tga"));
  // An unchanged caption shows that no further load began after the click.
  EXPECT_EQ(caption(), before);
}

TEST_F(SlideShowTest, AFileAddedTwiceIsShownTwiceAndCancelShowsNothing) {
  // Add takes the selected entries in listing order. The first Add gives b.gif; the second, with
  // b.gif and a.tga selected, adds a.tga and then b.gif. The show is therefore b, a, b.
  then([] {
    pick({"b.gif"});
    input::click(item(kIdAdd));
    pick({"b.gif", "a.tga"});
    input::click(item(kIdAdd));
    input::click(item(IDOK));
  });
  command(kSlideshow);
  expect_next("b.gif", kFirstSlideDelay);
  expect_next("a.tga");
  expect_next("b.gif");

  // A Cancel after Add starts nothing, and the last picture of the earlier show stays.
  then([] {
    pick({"c.jpg"});
    input::click(item(kIdAdd));
    input::click(item(IDCANCEL));
  });
  command(kSlideshow);
  tick(kNextSlideDelay * 2);
  EXPECT_EQ(batch().SlideShow, 0);
  EXPECT_EQ(shown(), full("b.gif"));
}

// The format of the last file shown carries over to the Open dialog: the GIF button is checked,
// the JPEG button is not, and b.gif heads the listing.
TEST_F(SlideShowTest, AfterAShowEndingOnAGifTheOpenDialogStartsOnGif) {
  choose(kSlideshow, {"a.tga", "b.gif"});
  expect_next("a.tga", kFirstSlideDelay);
  expect_next("b.gif");
  tick(kNextSlideDelay);
  ASSERT_EQ(batch().SlideShow, 0);
  bool gif_checked = false;
  std::vector<std::string> listed;
  then([&] {
    gif_checked =
        IsDlgButtonChecked(dialog(), kIdGif) != 0 && IsDlgButtonChecked(dialog(), kIdJpeg) == 0;
    listed = entries_of(kIdList);
    input::click(item(IDCANCEL));
  });
  command(kOpen);
  EXPECT_TRUE(gif_checked);
  EXPECT_EQ(listed.front(), "b.gif");
}

TEST_F(SlideShowTest, OpenDuringAShowRearmsTheTimerAndTheShowGoesOn) {
  choose(kSlideshow, {"a.tga", "b.gif", "c.jpg"});
  expect_next("a.tga", kFirstSlideDelay);
  // 3000 ms into the wait. Without the timer being rearmed, b.gif would follow 2000 ms later, and
  // expect_next would catch that at its delay-1 check.
  tick(3000);
  then([] {
    input::click(item(kIdJpeg));
    input::type_text(item(kIdName), "c.jpg");
    input::click(item(IDOK));
  });
  command(kOpen);
  // A name opened through the dialog is stored as it was typed, not as a full path.
  EXPECT_EQ(shown(), "c.jpg");
  // Five seconds from the Open command, not from the last slide.
  expect_next("b.gif");
}

class BatchDialogTest : public BatchTest {
 protected:
  // Adds a file without an extension, an upper-case GIF, and a subdirectory holding a Targa, so
  // the listing covers files, the parent entry and a directory entry.
  void SetUp() override {
    BatchTest::SetUp();
    write_bytes(work / "note", {1});
    fs::copy_file(work / "b.gif", work / "D.GIF");
    fs::create_directory(work / "sub");
    fs::copy_file(work / "a.tga", work / "sub" / "deep.tga");
  }
};

// Trace: picking c.jpg and pressing the GIF button leaves b, c and D selected; the TGA button adds
// a. Note and [sub] are then toggled on. Add keeps a, b and D, refuses c.jpg with one box, and
// skips note and [sub] without any box.
TEST_F(BatchDialogTest, SelectionButtonsAddKeepsOrderAndRefusesOtherExtensions) {
  std::string title;
  std::vector<std::string> listing;
  std::vector<std::string> after_gif_button;
  std::vector<std::string> after_tga_button;
  std::vector<std::string> chosen;
  std::vector<std::string> selected_after_add;
  then([&] {
    title = window_text(dialog());
    listing = entries_of(kIdList);
    pick({"c.jpg"});
    input::click(item(kIdSelectGif));
  });
  then([&] {
    after_gif_button = selected_of(kIdList);
    input::click(item(kIdSelectTga));
  });
  then([&] {
    after_tga_button = selected_of(kIdList);
    pick({"note", "[sub]"});
    input::click(item(kIdAdd));
  });
  then([&] {
    chosen = entries_of(kIdChosen);
    selected_after_add = selected_of(kIdList);
    input::click(item(IDCANCEL));
  });
  command(kBatchConversion);

  EXPECT_EQ(title, "Select Files to Convert to JPEG");
  // Files come first in name order, then the directory entries, with the parent entry before the
  // subdirectories.
  EXPECT_EQ(listing, (std::vector<std::string>{"a.tga", "b.gif", "c.jpg", "D.GIF", "note", "[..]",
                                               "[sub]"}));
  EXPECT_EQ(after_gif_button, (std::vector<std::string>{"b.gif", "c.jpg", "D.GIF"}));
  EXPECT_EQ(after_tga_button, (std::vector<std::string>{"a.tga", "b.gif", "c.jpg", "D.GIF"}));
  EXPECT_EQ(chosen, (std::vector<std::string>{full("a.tga"), full("b.gif"), full("D.GIF")}));
  // After Add the selection in the listing is cleared.
  EXPECT_TRUE(selected_after_add.empty());
  ASSERT_EQ(backend.message_boxes().size(), 1u);
  const MessageBoxRecord& box = backend.message_boxes().front();
  EXPECT_EQ(box.text, "c.jpg has an invalid extension!");
  EXPECT_EQ(box.icon, MB_ICONEXCLAMATION);
  EXPECT_EQ(box.caption, "Error");
  // Cancel converts nothing.
  EXPECT_FALSE(fs::exists(work / "a.jpg"));
  EXPECT_FALSE(fs::exists(work / "D.jpg"));
}

// In display mode JPEG is accepted. Picking c.jpg again after an Add gives a second entry, so the
// choice is c, D, c and the name list takes it as it is.
TEST_F(BatchDialogTest, DisplayModeTakesJpegAndKeepsDuplicates) {
  std::string title;
  std::vector<std::string> chosen;
  then([&] {
    title = window_text(dialog());
    pick({"c.jpg", "D.GIF"});
    input::click(item(kIdAdd));
    pick({"c.jpg"});
    input::click(item(kIdAdd));
  });
  then([&] {
    chosen = entries_of(kIdChosen);
    input::click(item(IDOK));
  });
  command(kSlideshow);
  EXPECT_EQ(title, "Select Files to Display");
  EXPECT_EQ(chosen, (std::vector<std::string>{full("c.jpg"), full("D.GIF"), full("c.jpg")}));
  EXPECT_EQ(name_list(), chosen);
  EXPECT_TRUE(backend.message_boxes().empty());
}

TEST_F(BatchDialogTest, RemoveDropsTheSelectedChoicesAndDirectoriesAreWalked) {
  std::vector<std::string> in_sub;
  std::string shown_directory;
  std::vector<std::string> chosen;
  then([&] {
    pick({"a.tga", "b.gif", "D.GIF"});
    input::click(item(kIdAdd));
  });
  then([&] {
    // Chosen entries 0 and 2 are a.tga and D.GIF, so Remove leaves only b.gif.
    input::select_entry(item(kIdChosen), 0);
    input::select_entry(item(kIdChosen), 2);
    input::click(item(kIdRemove));
    const auto entries = entries_of(kIdList);
    const auto sub = std::find(entries.begin(), entries.end(), "[sub]");
    // A double click on [sub] opens that directory in the listing.
    input::double_click_entry(item(kIdList), static_cast<int>(sub - entries.begin()));
  });
  then([&] {
    in_sub = entries_of(kIdList);
    shown_directory = window_text(item(kIdDirectory));
    pick({"deep.tga"});
    input::click(item(kIdAdd));
  });
  then([&] {
    chosen = entries_of(kIdChosen);
    input::click(item(IDCANCEL));
  });
  command(kBatchConversion);
  EXPECT_EQ(in_sub, (std::vector<std::string>{"deep.tga", "[..]"}));
  // The directory control shows the path without a trailing slash.
  EXPECT_EQ(shown_directory, directory + "sub");
  EXPECT_EQ(chosen, (std::vector<std::string>{full("b.gif"), full("sub/deep.tga")}));
  // The Open dialog starts where the batch dialog ended.
  std::vector<std::string> open_listing;
  then([&] {
    open_listing = entries_of(kIdList);
    input::click(item(IDCANCEL));
  });
  command(kOpen);
  // The Open dialog opens in sub, where its listing holds only the parent entry.
  EXPECT_EQ(open_listing, (std::vector<std::string>{"[..]"}));
}

// Quality 60 here matches --quality 60 on the converter's command line, so both sides encode with
// the same setting.
TEST_F(BatchDialogTest, OkConvertsEachFileOnceAsPicvaneConvertDoesAndRestoresTheCaption) {
  fs::create_directory(work / "cli");
  for (const char* name : {"a.tga", "D.GIF"})
    fs::copy_file(work / name, work / "cli" / name);
  options().Quality = 60;
  const std::string before = caption();
  then([&] {
    pick({"a.tga", "D.GIF"});
    input::click(item(kIdAdd));
    // a.tga is chosen twice but must be converted only once, as the converter handles each file of
    // its list.
    pick({"a.tga"});
    input::click(item(kIdAdd));
    input::click(item(IDOK));
  });
  command(kBatchConversion);
  EXPECT_EQ(caption(), before);
  EXPECT_TRUE(name_list().empty());
  EXPECT_EQ(batch().BatchCompress, 0);
  ASSERT_EQ(convert("--batch -j 1 --quality 60 cli/a.tga cli/D.GIF"), 0);
  for (const char* name : {"a.jpg", "D.jpg"}) {
    SCOPED_TRACE(name);
    const auto ours = file_bytes(work / name);
    EXPECT_GT(ours.size(), 0u);
    EXPECT_EQ(ours, file_bytes(work / "cli" / name));
  }
  // No entry in the work directory may start with a dot, so the conversion must leave no hidden
  // files behind.
  for (const fs::directory_entry& entry : fs::directory_iterator(work))
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

TEST_F(BatchDialogTest, AClickDuringTheConversionFinishesTheCurrentFileAndDropsTheRest) {
  then([&] {
    pick({"a.tga", "b.gif", "D.GIF"});
    input::click(item(kIdAdd));
    input::click(item(IDOK));
    // A click that arrives once the dialog has closed: it waits in the
    // queue until the first file's progress hook takes it.
    PostMessage(hwnd(), WM_LBUTTONDOWN, 0, 0);
  });
  command(kBatchConversion);
  EXPECT_TRUE(fs::exists(work / "a.jpg"));
  EXPECT_FALSE(fs::exists(work / "b.jpg"));
  EXPECT_FALSE(fs::exists(work / "D.jpg"));
  EXPECT_TRUE(name_list().empty());
}

// Choosing Batch Conversion ends the running show. Only D.GIF is converted; the show's remaining
// b.gif is not, and no further slide appears afterwards.
TEST_F(BatchDialogTest, BatchConversionEndsARunningShowAndConvertsOnlyItsOwnChoice) {
  choose(kSlideshow, {"a.tga", "b.gif", "c.jpg"});
  tick(kFirstSlideDelay);
  ASSERT_EQ(shown(), full("a.tga"));
  choose(kBatchConversion, {"D.GIF"});
  EXPECT_EQ(batch().SlideShow, 0);
  EXPECT_TRUE(fs::exists(work / "D.jpg"));
  EXPECT_FALSE(fs::exists(work / "b.jpg"));
  tick(kNextSlideDelay * 2);
  EXPECT_EQ(shown(), full("a.tga"));
}

TEST(BatchDialogEntryTest, ExtensionsAreTheLastDotsTextInLowerCase) {
  struct Case {
    const char* entry;
    const char* extension;
  };
  // Entries wrapped in brackets are directories and have no extension, even [old.gif]. [x].gif is
  // not wrapped as a whole, so it has one.
  const Case cases[] = {{"cat.gif", "gif"}, {"CAT.GIF", "gif"}, {"my.photo.TGA", "tga"},
                        {"note", ""},       {"[sub]", ""},      {"[old.gif]", ""},
                        {"[..]", ""},       {"[x].gif", "gif"}};
  for (const Case& c : cases)
    EXPECT_EQ(entry_extension(c.entry), c.extension) << c.entry;
}

}  // namespace
}  // namespace pv::shell::testing
