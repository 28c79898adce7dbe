/*
 * Tests the batch name list, the slide show that reads from it, and GIF and Targa to JPEG
 * conversion. Every test starts from a reset batch list and program state reached through batch()
 * and options(). The conversion tests also work in a scratch directory and route captions and
 * polls through a recording host. Where cjpeg is installed, the output is compared byte for byte
 * with what cjpeg writes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch/batch_convert.h"
#include "batch/name_list.h"
#include "batch/slide_show.h"
#include "core/options.h"
#include "jpeghost/errors.h"
#include "support/support.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

const fs::path kData = PV_TEST_DATA;

// Pops names until the list head is null, returning them in list order.
std::vector<std::string> drain() {
  std::vector<std::string> names;
  while (batch().piclist)
    names.push_back(pop_name());
  return names;
}

class NameListTest : public ::testing::Test {
 protected:
  // Both resets run before each test, since the list and the options outlive a single test.
  void SetUp() override {
    reset_batch();
    test::reset_program_state();
  }
  void TearDown() override { reset_batch(); }
};

TEST_F(NameListTest, BatchDropsDuplicatesSlideShowKeepsThemOrderKept) {
  const std::vector<std::string> chosen = {"/p/b.tga", "/p/a.gif", "/p/b.tga", "/p/c.jpg",
                                           "/p/a.gif"};
  struct Case {
    int16_t redundant_ok;
    std::vector<std::string> expected;
  };
  // With duplicates refused, the later copies of b.tga and a.gif are dropped and first-seen order
  // stays, so 3 of the 5 names are added. With duplicates allowed, all 5 stay in order.
  for (const Case& c : {Case{0, {"/p/b.tga", "/p/a.gif", "/p/c.jpg"}}, Case{1, chosen}}) {
    SCOPED_TRACE(c.redundant_ok);
    batch().batch_redundant_ok = c.redundant_ok;
    std::vector<bool> added;
    for (const std::string& name : chosen)
      added.push_back(compress_add_name(name));
    EXPECT_EQ(std::count(added.begin(), added.end(), true), std::ssize(c.expected));
    // get_name reads the head without taking it, so drain still returns the whole list.
    EXPECT_EQ(get_name(), c.expected.front());
    EXPECT_EQ(drain(), c.expected);
    // Emptying the list also clears its tail pointer.
    EXPECT_EQ(batch().picend, nullptr);
  }
}

TEST_F(NameListTest, NameTakenOffTheListMayBeAddedAgain) {
  EXPECT_TRUE(compress_add_name("a.gif"));
  EXPECT_FALSE(compress_add_name("a.gif"));
  EXPECT_TRUE(compress_add_name("A.gif"));  // names compare exactly
  EXPECT_EQ(pop_name(), "a.gif");
  // Once a.gif has been popped, the duplicate check no longer sees it, so it is added again at the
  // end.
  EXPECT_TRUE(compress_add_name("a.gif"));
  EXPECT_EQ(drain(), (std::vector<std::string>{"A.gif", "a.gif"}));
}

// Takes every slide the show hands out, up to `limit`.
std::vector<std::string> show(size_t limit, const std::function<void(size_t)>& after = {}) {
  std::vector<std::string> shown;
  // The limit stops a cycling show, which never runs out of slides.
  while (shown.size() < limit) {
    const std::optional<Slide> slide = next_slide();
    if (!slide) break;
    shown.push_back(slide->name);
    if (after) after(shown.size());
  }
  return shown;
}

TEST_F(NameListTest, SlideShowEndsAfterTheLastNameUnlessItCycles) {
  const std::vector<std::string> three = {"1.jpg", "2.gif", "3.tga"};
  for (int16_t looping : {int16_t{0}, int16_t{1}}) {
    SCOPED_TRACE(looping);
    options().sshow_looping = looping;
    begin_slide_show();
    for (const std::string& name : three)
      compress_add_name(name);
    // Asks for 7 slides from 3 names. Without cycling the show stops after 3; with cycling the
    // names repeat from the start.
    const std::vector<std::string> shown = show(7);
    if (looping == 0) {
      EXPECT_EQ(shown, three);
      EXPECT_EQ(batch().SlideShow, 0);
      EXPECT_EQ(sshow_getone(), "");
    } else {
      EXPECT_EQ(shown, (std::vector<std::string>{"1.jpg", "2.gif", "3.tga", "1.jpg", "2.gif",
                                                 "3.tga", "1.jpg"}));
      EXPECT_EQ(batch().SlideShow, 1);
      // A left click ends even a cycling show.
      stop_on_left_click();
      EXPECT_EQ(batch().SlideShow, 0);
      EXPECT_FALSE(next_slide());
    }
  }
}

TEST_F(NameListTest, CyclingTurnedOnMidShowKeepsEveryNameShownFromThenOn) {
  begin_slide_show();
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"})
    compress_add_name(name);
  // Cycling is turned on after the second slide. 1.jpg and 2.jpg were already taken and are gone,
  // so only 3.jpg and 4.jpg repeat.
  const auto shown = show(7, [](size_t count) {
    if (count == 2) options().sshow_looping = 1;
  });
  EXPECT_EQ(shown, (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg", "4.jpg", "3.jpg", "4.jpg",
                                             "3.jpg"}));
}

TEST_F(NameListTest, FormatLetterComesFromTheExtensionInAnyCase) {
  begin_slide_show();
  for (const char* name : {"/p/CAT.GIF", "/p/dog.Tga", "/p/x.jpg"})
    compress_add_name(name);
  std::string letters;
  while (auto slide = next_slide())
    letters += slide->format;
  // One lower-case letter per slide, from CAT.GIF, dog.Tga and x.jpg in that order.
  EXPECT_EQ(letters, "gtj");
}

TEST_F(NameListTest, BatchConversionEndsARunningShowAndDropsItsNames) {
  begin_slide_show();
  compress_add_name("/p/a.gif");
  // Starting a conversion ends the show, refuses duplicates again and empties the list.
  begin_batch_conversion();
  EXPECT_EQ(batch().SlideShow, 0);
  EXPECT_EQ(batch().batch_redundant_ok, 0);
  EXPECT_FALSE(batch().piclist);
}

// Records captions and lets a test act at a poll.
class BatchHost : public test::RecordingHost {
 public:
  // Returns the last caption set, so a test can see what the window shows after a conversion.
  std::string caption() const override { return shown; }
  void set_caption(const std::string& text) override {
    shown = text;
    RecordingHost::set_caption(text);
  }
  void poll(ClickRule rule) override {
    RecordingHost::poll(rule);
    // Runs after the recording, so a test can act, for example with a click, in the middle of a
    // conversion.
    if (on_poll) on_poll();
  }

  std::string shown = "Picvane - before";
  std::function<void()> on_poll;
};

class ConvertTest : public NameListTest {
 protected:
  fs::path copy(const fs::path& from, const std::string& name) {
    const fs::path to = dir.path() / name;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return to;
  }

  test::ScratchDir dir;
  BatchHost recorder;
  // Declared after recorder, so it is built after recorder and destroyed before it.
  ScopedHost scoped{recorder};
};

// What cjpeg writes from `source` with the same settings.
std::vector<uint8_t> cjpeg(const fs::path& source, const fs::path& out, int quality, bool optimize,
                           bool targa) {
  // Paths are wrapped in single quotes for the shell. A failing command returns an empty vector,
  // which no conversion output equals.
  const std::string command = "cjpeg -quality " + std::to_string(quality) +
                              (optimize ? " -optimize" : "") + (targa ? " -targa" : "") +
                              " -outfile '" + out.string() + "' '" + source.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  return test::read_file(out);
}

// The number of components in the frame header.
int frame_components(const std::vector<uint8_t>& jpeg) {
  // Starts past the two-byte start-of-image marker and looks for a C0 or C1 frame marker. After
  // the marker come a two-byte length, one precision byte, and two bytes each of height and width,
  // so the component count sits at offset 9. Returns 0 when no such frame is found.
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC1)) return jpeg[i + 9];
  }
  return 0;
}

TEST_F(ConvertTest, GifAndTargaBecomeTheJpegCjpegWrites) {
  // The test is skipped, not failed, when cjpeg cannot be run.
  if (std::system("cjpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "cjpeg is missing";
  struct Case {
    const char* source;
    int components;
  };
  const Case cases[] = {
      {"gif/plasma64-interlaced.gif", 3},
      {"gif/gradient16.gif", 3},
      {"targa/netpbm-rgb24-rle-bottomup-id.tga", 3},
      {"targa/pillow-mapped-topdown-id.tga", 3},
      {"targa/pillow-rgb24-topdown.tga", 3},
      {"targa/netpbm-grey-rle-bottomup-id.tga", 1},
      {"targa/pillow-grey-topdown.tga", 1},
  };
  for (const Case& c : cases) {
    for (const auto& [quality, optimize] : {std::pair{75, true}, std::pair{30, false}}) {
      SCOPED_TRACE(std::string(c.source) + " q" + std::to_string(quality));
      options().Quality = static_cast<int16_t>(quality);
      options().Optim = optimize ? 1 : 0;
      const fs::path source = kData / c.source;
      const std::string ext = source.extension().string();
      // Copies the source to in.gif or in.tga, so the output lands beside it as in.jpg.
      compress_one(copy(source, "in" + ext).string());
      const std::vector<uint8_t> ours = test::read_file(dir.path() / "in.jpg");
      EXPECT_EQ(ours, cjpeg(source, dir.path() / "peer.jpg", quality, optimize, ext == ".tga"));
      // The grey Targa sources give one component; the colour sources give three.
      EXPECT_EQ(frame_components(ours), c.components);
    }
  }
}

TEST_F(ConvertTest, NamesInAnyCaseConvertBesideTheSourceOthersAreSkipped) {
  const fs::path gif = kData / "gif/gradient16.gif";
  // CAT.GIF and dog.Tga convert despite their case. bird.bmp, fish.jpg and the extensionless gif
  // are left alone.
  for (const char* name : {"CAT.GIF", "dog.Tga", "bird.bmp", "fish.jpg", "gif"}) {
    copy(std::string(name) == "dog.Tga" ? kData / "targa/pillow-rgb24-topdown.tga" : gif, name);
    compress_add_name((dir.path() / name).string());
  }
  compress_files();
  // Names are listed in byte order, so the upper-case CAT files come first.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"CAT.GIF", "CAT.jpg", "bird.bmp", "dog.Tga",
                                                   "dog.jpg", "fish.jpg", "gif"}));
  // fish.jpg still holds the GIF bytes it was copied from, so it was not rewritten.
  EXPECT_EQ(test::read_file(dir.path() / "fish.jpg"), test::read_file(gif));
}

TEST_F(ConvertTest, LongestNameTheDirectoryTakesConverts) {
  const std::string stem(251, 'n');  // 255 characters with ".gif"
  const fs::path source = copy(kData / "gif/gradient16.gif", stem + ".gif");
  compress_one(source.string());
  // The .jpg target has the same 255-character length as the source.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{stem + ".gif", stem + ".jpg"}));
}

TEST_F(ConvertTest, InterlacedGifShowsPassNumbersFromPassOne) {
  const std::string name = copy(kData / "gif/plasma64-interlaced.gif", "p.gif").string();
  for (int16_t optim : {int16_t{1}, int16_t{0}}) {
    SCOPED_TRACE(optim);
    options().Optim = optim;
    recorder.captions.clear();
    compress_add_name(name);
    compress_files();
    // Optimizing adds a pass, so this interlaced GIF shows 3 passes with it and 2 without.
    const std::string total = optim != 0 ? "3" : "2";
    const std::string prefix = "Picvane - Compressing " + name + ": Pass ";
    ASSERT_GE(recorder.captions.size(), 3u);
    EXPECT_EQ(recorder.captions.front(), prefix + "1/" + total + " 0%");
    EXPECT_NE(std::find(recorder.captions.begin(), recorder.captions.end(),
                        prefix + "2/" + total + " 0%"),
              recorder.captions.end());
    // Every caption except the last belongs to this file's progress; the last one restores the
    // window's own caption.
    for (size_t i = 0; i + 1 < recorder.captions.size(); ++i)
      EXPECT_EQ(recorder.captions[i].rfind(prefix, 0), 0u) << recorder.captions[i];
    EXPECT_EQ(recorder.captions.back(), "Picvane - before");
  }
}

TEST_F(ConvertTest, PlainGifWithoutOptimizingShowsOnlyThePercentage) {
  const std::string name = copy(kData / "gif/gradient16.gif", "g.gif").string();
  options().Optim = 0;
  compress_add_name(name);
  compress_files();
  ASSERT_GE(recorder.captions.size(), 2u);
  EXPECT_EQ(recorder.captions.front(), "Picvane - Compressing " + name + ": 0%");
  // Every poll during the conversion uses the rule that lets a left click stop a slide show or
  // batch.
  for (ClickRule rule : recorder.polls)
    EXPECT_EQ(rule, ClickRule::StopsSlideShowAndBatch);
}

TEST_F(ConvertTest, ClickDuringTheSecondOfFiveFinishesItAndDropsTheRest) {
  std::vector<std::string> names;
  for (int i = 1; i <= 5; ++i) {
    names.push_back(copy(kData / "gif/plasma64-interlaced.gif", std::to_string(i) + ".gif"));
    compress_add_name(names.back());
  }
  // Clicks while the second file is being converted. That file still finishes, and the remaining
  // three are dropped.
  recorder.on_poll = [&] {
    if (batch().current_file == names[1]) stop_on_left_click();
  };
  compress_files();
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"1.gif", "1.jpg", "2.gif", "2.jpg", "3.gif",
                                                   "4.gif", "5.gif"}));
  // All five sources are the same picture, so a finished 2.jpg equals 1.jpg.
  EXPECT_EQ(test::read_file(dir.path() / "2.jpg"), test::read_file(dir.path() / "1.jpg"));
  EXPECT_FALSE(batch().piclist);
  EXPECT_EQ(batch().BatchCompress, 0);
  EXPECT_EQ(recorder.shown, "Picvane - before");
}

TEST_F(ConvertTest, DeletedSourceEndsWithCouldNotOpenForReading) {
  const std::string name = copy(kData / "gif/gradient16.gif", "gone.gif").string();
  compress_add_name(name);
  fs::remove(name);
  try {
    compress_files();
    ADD_FAILURE() << "converted";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.what(), "Couldn't open " + name + " for reading!\n");
  }
  // Nothing is left in the directory, not even a partly written target.
  EXPECT_TRUE(dir.names().empty());
}

TEST_F(ConvertTest, FailedConversionLeavesTheOldTargetAndNoTemporaryFile) {
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  struct Case {
    const char* source;
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"gif/malformed/data-ends-early.gif", "cat.gif", "Premature end of GIF image\n"},
      {"targa/malformed/bad-depth.tga", "cat.tga", "Invalid or unsupported Targa file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = copy(kData / c.source, c.name);
    test::write_file(dir.path() / "cat.jpg", old);
    try {
      compress_one(source.string());
      ADD_FAILURE() << "converted";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(test::read_file(dir.path() / "cat.jpg"), old);
    // dir.names() comes back sorted, and cat.jpg sorts after cat.gif but before cat.tga, so the
    // expected list is sorted too.
    std::vector<std::string> expected = {c.name, "cat.jpg"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.names(), expected);
    // Removes the source so the next case sees only its own files.
    fs::remove(source);
  }
}

TEST_F(ConvertTest, TargetThatCannotBeCreatedEndsWithCouldNotOpenForWriting) {
  const fs::path source = copy(kData / "gif/gradient16.gif", "a.gif");
  fs::create_directory(dir.path() / "a.jpg");  // a directory cannot be replaced by a file
  try {
    compress_one(source.string());
    ADD_FAILURE() << "converted";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.what(), "Couldn't open " + (dir.path() / "a.jpg").string() + " for writing!\n");
  }
  // The directory stays in place and no other file appears.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.gif", "a.jpg"}));
}

TEST_F(ConvertTest, OverwrittenTargetKeepsItsMode) {
  const fs::path source = copy(kData / "gif/gradient16.gif", "a.gif");
  const fs::path target = dir.path() / "a.jpg";
  test::write_file(target, {'o', 'l', 'd'});
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  compress_one(source.string());
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // Only permission bits are compared. A size above 100 bytes shows that the three-byte old
  // content was replaced.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_GT(st.st_size, 100);
}

}  // namespace
}  // namespace pv
