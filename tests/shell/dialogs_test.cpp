// The Open and Save dialogs and their helpers.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "app/file_dialogs.h"
#include "app/menu.h"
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

// A false flag adds the extension only when the last path component has none, and a true flag
// replaces an existing one. Dots in directory names, in "..", or at the start of a hidden name do
// not count: "pics/.hidden" becomes "pics/.hidden.jpg", and "../pics/small.gif" keeps "../pics/"
// and becomes "../pics/small.jpg".
TEST(NameHelpersTest, AddExtLooksAtTheLastComponentOnly) {
  struct Case {
    const char* name;
    bool uncond;
    const char* expected;
  };
  const Case cases[] = {
      {"cat", false, "cat.jpg"},
      {"cat.tga", false, "cat.tga"},
      {"cat.tga", true, "cat.jpg"},
      {"old.dir/cat", false, "old.dir/cat.jpg"},
      {"old.dir/cat.gif", true, "old.dir/cat.jpg"},
      {"../pics/small.jpg", true, "../pics/small.jpg"},
      {"../pics/small.gif", true, "../pics/small.jpg"},
      {"./cat", false, "./cat.jpg"},
      {"my.photo.tga", true, "my.photo.jpg"},
      {"pics/.hidden", true, "pics/.hidden.jpg"},
      {"", false, ".jpg"},
  };
  // Streaming the input name makes a failing case identify itself.
  for (const Case& c : cases) {
    std::string name = c.name;
    AddExt(name, ".jpg", c.uncond);
    EXPECT_EQ(name, c.expected) << c.name;
  }
}

TEST(NameHelpersTest, ChangeDefExtTakesAnExtensionWithoutWildcards) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  const Case cases[] = {{"*.pcx", ".pcx"}, {"*.*", ".jpg"},      {"*.g?f", ".jpg"},
                        {"*", ".jpg"},     {"a*.b.gif", ".gif"}, {"old.dir/*", ".jpg"}};
  for (const Case& c : cases) {
    std::string ext = ".jpg";
    ChangeDefExt(ext, c.pattern);
    EXPECT_EQ(ext, c.expected) << c.pattern;
  }
}

// The path keeps its trailing slash, so path plus file gives back the source. With no slash the
// path is empty, and a trailing slash leaves the file empty.
TEST(NameHelpersTest, SeparateFileSplitsAtTheLastSlash) {
  struct Case {
    const char* source;
    const char* path;
    const char* file;
  };
  const Case cases[] = {{"*.gif", "", "*.gif"},
                        {"sub/*.gif", "sub/", "*.gif"},
                        {"../*.*", "../", "*.*"},
                        {"/*.jpg", "/", "*.jpg"},
                        {"/a/b/", "/a/b/", ""}};
  for (const Case& c : cases) {
    // Both outputs start non-empty, so the empty results show they are overwritten rather than
    // left alone.
    std::string path = "x";
    std::string file = "y";
    SeparateFile(path, file, c.source);
    EXPECT_EQ(path, c.path) << c.source;
    EXPECT_EQ(file, c.file) << c.source;
  }
}

// Fixture for the Open dialog: a work directory with files of mixed case and extension plus one
// subdirectory, and helpers that read the running dialog.
class FileDialogTest : public ShellTest {
 protected:
  // note.txt matches no format's pattern and can only appear under "*.*", while DOG.JPG checks
  // case-insensitive matching.
  void SetUp() override {
    for (const char* name : {"cat.jpg", "DOG.JPG", "bird.gif", "fish.tga", "note.txt"})
      write_bytes(work / name, {1});
    fs::create_directory(work / "sub");
    write_bytes(work / "sub" / "deep.gif", {1});
    start();
  }

  std::vector<std::string> list_entries() const {
    std::vector<std::string> entries;
    // Entries come back in list order, with directories included under their bracketed names.
    for (const ListEntry& e : find_window(item(kIdList))->control.entries)
      entries.push_back(e.text);
    return entries;
  }
  std::string field(int id) const {
    // At most 255 characters plus the terminator are read.
    char text[256];
    GetDlgItemText(dialog(), id, text, sizeof text);
    return text;
  }
  bool checked(int id) const { return IsDlgButtonChecked(dialog(), id) != 0; }

  // Runs the Open command; `steps` act in the dialog, then Cancel ends it
  // unless a step already did.
  void open_with(std::function<void()> steps) {
    then(std::move(steps));
    then([] {
      // More than one top-level window means the dialog is still up beside the main window.
      if (win::top_level_windows().size() > 1) input::click(item(IDCANCEL));
    });
    command(kOpen);
  }
};

// Only the two JPEG files match the default "*.jpg", the upper-case one included. Files come
// before directories, and "[..]" comes before "[sub]".
TEST_F(FileDialogTest, OpenListsByPatternRegardlessOfCaseWithDirectoriesAfter) {
  std::vector<std::string> entries;
  std::string name;
  bool preview_enabled = false;
  open_with([&] {
    entries = list_entries();
    name = field(kIdName);
    preview_enabled = IsWindowEnabled(item(kIdPreview)) != 0;
  });
  EXPECT_EQ(entries, (std::vector<std::string>{"cat.jpg", "DOG.JPG", "[..]", "[sub]"}));
  EXPECT_EQ(name, "*.jpg");
  EXPECT_TRUE(preview_enabled);
}

// The GIF button relists at once and is kept in options().FileFormat after the run is cancelled.
// The second run therefore opens on GIF, lists only bird.gif and leaves the Preview box disabled.
TEST_F(FileDialogTest, FormatButtonsRelistAndPreviewIsOnlyForJpeg) {
  std::vector<std::string> gif_entries;
  bool preview_for_gif = true;
  bool gif_checked = false;
  open_with([&] { input::click(item(kIdGif)); });
  // The dialog's format stays chosen for the next time.
  EXPECT_EQ(options().FileFormat, 'g');
  open_with([&] {
    gif_entries = list_entries();
    preview_for_gif = IsWindowEnabled(item(kIdPreview)) != 0;
    gif_checked = checked(kIdGif) && !checked(kIdJpeg) && !checked(kIdTarga);
  });
  EXPECT_EQ(gif_entries, (std::vector<std::string>{"bird.gif", "[..]", "[sub]"}));
  EXPECT_FALSE(preview_for_gif);
  EXPECT_TRUE(gif_checked);
}

// Typing a pattern and pressing OK relists the files without moving the format buttons. JPEG stays
// checked while GIF files are listed, and the pattern's extension becomes DefExt as ChangeDefExt
// gives it.
TEST_F(FileDialogTest, ATypedPatternRelistsWithoutChangingTheButtons) {
  std::vector<std::string> entries;
  bool jpeg_still_checked = false;
  open_with([&] {
    input::type_text(item(kIdName), "*.GIF");
    input::click(item(IDOK));
  });
  open_with([&] {});
  // This run is queued by hand so that the checking step falls between the relist and Cancel.
  then([&] {
    input::type_text(item(kIdName), "*.gif");
    input::click(item(IDOK));
  });
  then([&] {
    entries = list_entries();
    jpeg_still_checked = checked(kIdJpeg);
  });
  then([] { input::click(item(IDCANCEL)); });
  command(kOpen);
  EXPECT_EQ(entries, (std::vector<std::string>{"bird.gif", "[..]", "[sub]"}));
  EXPECT_TRUE(jpeg_still_checked);
  EXPECT_EQ(window->dialogs().DefExt, ".gif");
}

TEST_F(FileDialogTest, DirectoriesAreWalkedByTypingAndByTheList) {
  std::string selected;
  std::vector<std::string> in_sub;
  std::vector<std::string> in_parent;
  std::string path_after_parent = "x";
  then([&] {
    input::type_text(item(kIdName), "sub/*.gif");
    input::click(item(IDOK));
  });
  then([&] {
    in_sub = list_entries();
    input::type_text(item(kIdName), "../*.*");
    input::click(item(IDOK));
  });
  then([&] {
    in_parent = list_entries();
    path_after_parent = window->dialogs().DefPath;
    // One click on a directory puts it and the pattern in the field.
    const auto entries = list_entries();
    // The index of "[sub]" is looked up because its place depends on how many files match.
    const int sub =
        static_cast<int>(std::find(entries.begin(), entries.end(), "[sub]") - entries.begin());
    input::select_entry(item(kIdList), sub);
  });
  then([&] { selected = field(kIdName); });
  then([] { input::click(item(IDCANCEL)); });
  command(kOpen);
  EXPECT_EQ(in_sub, (std::vector<std::string>{"deep.gif", "[..]"}));
  EXPECT_NE(std::find(in_parent.begin(), in_parent.end(), "note.txt"), in_parent.end());
  EXPECT_EQ(path_after_parent, "");
  EXPECT_EQ(selected, "sub/*.*");
  // Walking directories leaves the process's working directory where it was.
  EXPECT_EQ(fs::current_path(), work);
}

// Each OK with a bad name raises a box and returns to the dialog, so the Cancel step added by
// open_with still finds the dialog open. "nothing" gets the default ".jpg" added before the open
// is tried.
TEST_F(FileDialogTest, EmptyAndUnreadableNamesAreToldAndTheDialogStaysOpen) {
  open_with([&] {
    input::type_text(item(kIdName), "");
    input::click(item(IDOK));
    input::type_text(item(kIdName), "nothing");
    input::click(item(IDOK));
  });
  ASSERT_EQ(backend.message_boxes().size(), 2u);
  EXPECT_EQ(backend.message_boxes()[0].text, "No filename specified.");
  EXPECT_EQ(backend.message_boxes()[0].icon, MB_ICONSTOP);
  EXPECT_EQ(backend.message_boxes()[0].caption, "Error");
  EXPECT_EQ(backend.message_boxes()[1].text, "Cannot open nothing.jpg!");
  EXPECT_EQ(backend.message_boxes()[1].icon, MB_ICONINFORMATION);
  // Cancelled: no picture, the caption as it was.
  EXPECT_EQ(caption(), "Picvane");
  EXPECT_EQ(window->dialogs().FileName, "");
}

// Typed into the Open dialog or given on the command line, a FIFO is told
// as a file that cannot be opened, and nothing waits for a writer.
TEST_F(FileDialogTest, AFifoIsRefusedAsAnUnreadableFileIs) {
  // Opening a FIFO for reading blocks until a writer appears, hence test::run_bounded around the
  // checks. The lambda is true only if the dialog and open_file each gave one "Cannot open" box
  // and the plain caption stayed.
  ASSERT_EQ(mkfifo((work / "pipe.jpg").c_str(), 0600), 0);
  const std::string outcome = test::run_bounded(
      [&] {
        open_with([&] {
          input::type_text(item(kIdName), "pipe.jpg");
          input::click(item(IDOK));
        });
        window->open_file("pipe.jpg");
        const auto& boxes = backend.message_boxes();
        return boxes.size() == 2 && boxes[0].text == "Cannot open pipe.jpg!" &&
               boxes[1].text == "Cannot open pipe.jpg!" && caption() == "Picvane";
      },
      {20, 256});
  EXPECT_EQ(outcome, "");
}

// With a pattern in the field, the Preview click only relists, yet the Preview flag is 1 after the
// run. A later run with no steps ends with the flag at 0.
TEST_F(FileDialogTest, PreviewWithAPatternOnlyRelistsButStaysSet) {
  open_with([&] {
    input::type_text(item(kIdName), "*.jpg");
    input::click(item(kIdPreview));
  });
  EXPECT_EQ(window->dialogs().Preview, 1);
  open_with([] {});
  EXPECT_EQ(window->dialogs().Preview, 0);
}

// Fixture for the Save dialog with a 240x100 Targa already open, so each save has a picture and a
// name to propose.
class SaveDialogTest : public ShellTest {
 protected:
  void SetUp() override {
    write_targa(work / "cat.tga", 240, 100);
    start();
    window->open_file("cat.tga");
    // Dispatching pending messages finishes the load before each test queues its steps.
    backend.dispatch_pending();
  }
  std::string field(int id) const {
    char text[256];
    GetDlgItemText(dialog(), id, text, sizeof text);
    return text;
  }
};

// With JPEG as the save format, the proposed name swaps .tga for .jpg. The BMP button swaps it
// again and sets DefSpec to "*.bmp", and the format buttons act as exclusive choices.
TEST_F(SaveDialogTest, FormatButtonsChangeTheProposedNameAndTheListing) {
  write_bytes(work / "a.bmp", {1});
  std::string proposed;
  std::string as_bmp;
  std::string pattern;
  bool only_bmp = false;
  then([&] {
    proposed = field(kIdName);
    input::click(item(kIdBmp));
  });
  then([&] {
    as_bmp = field(kIdName);
    pattern = window->dialogs().DefSpec;
    only_bmp = IsDlgButtonChecked(dialog(), kIdBmp) == 1 &&
               IsDlgButtonChecked(dialog(), kIdJpeg) == 0 &&
               IsDlgButtonChecked(dialog(), kIdOs2Bmp) == 0;
    input::click(item(kIdOs2Bmp));
  });
  then([&] { input::click(item(IDCANCEL)); });
  command(kSave);
  EXPECT_EQ(proposed, "cat.jpg");
  EXPECT_EQ(as_bmp, "cat.bmp");
  EXPECT_EQ(pattern, "*.bmp");
  EXPECT_TRUE(only_bmp);
  // Cancelled after switching: the format is the next save format; the rest as before.
  EXPECT_EQ(options().SaveFileFormat, 'o');
  EXPECT_EQ(options().FileFormat, 't');
  EXPECT_EQ(window->dialogs().FileName, "cat.tga");
  // Cancel writes nothing.
  EXPECT_FALSE(fs::exists(work / "cat.bmp"));
}

// The picture is opened by a relative path from a sibling directory, so its name starts with "..".
TEST_F(SaveDialogTest, TheProposedNameKeepsTheDirectoryOfAPathWithDots) {
  fs::create_directory(work / "pics");
  write_targa(work / "pics" / "small.tga", 20, 10);
  fs::create_directory(work / "here");
  fs::current_path(work / "here");
  window->open_file("../pics/small.tga");
  backend.dispatch_pending();
  std::string proposed;
  then([&] {
    proposed = field(kIdName);
    input::click(item(IDOK));
  });
  command(kSave);
  EXPECT_EQ(proposed, "../pics/small.jpg");
  EXPECT_TRUE(fs::exists(work / "pics" / "small.jpg"));
  // Cutting "../pics/small.tga" at its first dot would leave an empty stem, and adding the
  // extension would give ".jpg" in the current directory; this check rules that out.
  EXPECT_FALSE(fs::exists(work / "here" / ".jpg"));
}

TEST_F(SaveDialogTest, ReplaceIsAskedAndEachAnswerDoesItsPart) {
  write_bytes(work / "old.bmp", {7, 7, 7});
  // Format 'b' gives the typed "old" the .bmp extension, so it names the existing file.
  options().SaveFileFormat = 'b';
  // No: the dialog stays open with the name; Cancel: it ends as cancelled.
  backend.answer_message_box(IDNO);
  // Answers are used in the order the boxes appear: No for the first OK, Cancel for the second.
  backend.answer_message_box(IDCANCEL);
  std::string after_no;
  then([&] {
    input::type_text(item(kIdName), "old");
    input::click(item(IDOK));
  });
  then([&] {
    after_no = field(kIdName);
    input::click(item(IDOK));
  });
  command(kSave);
  EXPECT_EQ(after_no, "old");
  ASSERT_EQ(backend.message_boxes().size(), 2u);
  EXPECT_EQ(backend.message_boxes()[0].text, "Replace old.bmp?");
  EXPECT_EQ(backend.message_boxes()[0].caption, "File Exists");
  EXPECT_EQ(backend.message_boxes()[0].icon, MB_ICONQUESTION);
  EXPECT_EQ(backend.message_boxes()[0].buttons, MB_YESNOCANCEL);
  // Neither No nor Cancel touches the existing file.
  EXPECT_EQ(file_bytes(work / "old.bmp"), (std::vector<uint8_t>{7, 7, 7}));

  // Yes: replaced.
  then([&] {
    input::type_text(item(kIdName), "old");
    input::click(item(IDOK));
  });
  command(kSave);
  EXPECT_EQ(backend.message_boxes().size(), 3u);
  // The replaced file now holds a whole BMP instead of the three old bytes. The caption still
  // names the opened cat.tga.
  EXPECT_GT(file_bytes(work / "old.bmp").size(), 3u);
  EXPECT_EQ(caption(), "Picvane - cat.tga 240x100");
}

// Writes past `bytes` fail with EFBIG while it lives, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Going past RLIMIT_FSIZE sends SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    // Only the soft limit is lowered and the hard limit stays as it was, so the destructor can
    // raise the soft limit back to its old value.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit and the handler are restored in the reverse order of setting them.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit previous_{};
  void (*previous_handler_)(int);
};

TEST_F(SaveDialogTest, AFailedSaveLeavesTheFileItWouldReplaceAsItWas) {
  const std::vector<uint8_t> old_bytes = {7, 7, 7};
  // The JPEG writer ends the run with a fatal error, the BMP writer with a box.
  for (const char format : {'b', 'j'}) {
    SCOPED_TRACE(format);
    const std::string name = std::string("old.") + (format == 'b' ? "bmp" : "jpg");
    write_bytes(work / name, old_bytes);
    options().SaveFileFormat = format;
    backend.answer_message_box(IDYES);
    then([&] {
      input::type_text(item(kIdName), "old");
      input::click(item(IDOK));
    });
    {
      // The 200-byte limit is far below the 72054-byte BMP of this picture, so the writer fails
      // partway through. The inner block lifts the limit before the checks and before the next
      // iteration writes its file.
      FileSizeLimit limit(200);
      command(kSave);
    }
    EXPECT_EQ(file_bytes(work / name), old_bytes);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only cat.tga and the untouched old file remain, so no partial or temporary file is left
    // behind.
    EXPECT_EQ(names, (std::vector<std::string>{"cat.tga", name}));
    // Removing the file leaves the next format's listing holding only its own file.
    fs::remove(work / name);
  }
}

// With standard input closed the output may get descriptor 0, which is a
// file like any other.
TEST_F(SaveDialogTest, AnOutputOnDescriptorZeroIsWritten) {
  // dup keeps standard input, and closing 0 makes 0 the lowest free descriptor, which POSIX open
  // gives to the next file opened.
  const int kept_input = dup(0);
  ASSERT_GE(kept_input, 0);
  close(0);
  options().SaveFileFormat = 'b';
  then([&] {
    input::type_text(item(kIdName), "zero");
    input::click(item(IDOK));
  });
  command(kSave);
  // Standard input is restored before any assertion can end the test.
  dup2(kept_input, 0);
  close(kept_input);
  EXPECT_TRUE(backend.message_boxes().empty());
  // 54 header bytes, plus 240*3 = 720 bytes per row (already a multiple of four, so unpadded)
  // times 100 rows, make 72054 bytes.
  EXPECT_EQ(file_bytes(work / "zero.bmp").size(), 54u + 3 * 240 * 100);
}

// The missing directory makes the create fail. The box returns to the dialog, so a Cancel step is
// queued, and no directory gets made along the way.
TEST_F(SaveDialogTest, AFileThatCannotBeCreatedIsToldAndTheDialogStaysOpen) {
  then([&] {
    input::type_text(item(kIdName), "missing/x.jpg");
    input::click(item(IDOK));
  });
  then([] { input::click(item(IDCANCEL)); });
  command(kSave);
  ASSERT_EQ(backend.message_boxes().size(), 1u);
  EXPECT_EQ(backend.message_boxes()[0].text, "Cannot create missing/x.jpg!");
  EXPECT_FALSE(fs::exists(work / "missing"));
}

// A file the user may not write is refused as cp and a shell redirection
// refuse it, even when the directory would let it be replaced.
TEST_F(SaveDialogTest, AReadOnlyFileIsRefusedAndKept) {
  write_bytes(work / "ro.bmp", {7, 7, 7});
  fs::permissions(work / "ro.bmp",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The directory grants everyone every permission, so a save that removed the file or renamed
  // over it would succeed. The old bytes surviving shows that the file's own permission decides.
  fs::permissions(work, fs::perms::all);
  options().SaveFileFormat = 'b';
  const std::string outcome = test::run_bounded(
      [&] {
        // Root may write any file; the check needs an ordinary user.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return false;
        // The first box is the Replace question, answered Yes; the second reports the refused
        // create.
        backend.answer_message_box(IDYES);
        then([&] {
          input::type_text(item(kIdName), "ro");
          input::click(item(IDOK));
        });
        then([] { input::click(item(IDCANCEL)); });
        command(kSave);
        const auto& boxes = backend.message_boxes();
        return boxes.size() == 2 && boxes[1].text == "Cannot create ro.bmp!";
      },
      {20, 256});
  EXPECT_EQ(outcome, "");
  EXPECT_EQ(file_bytes(work / "ro.bmp"), (std::vector<uint8_t>{7, 7, 7}));
}

}  // namespace
}  // namespace pv::shell::testing
