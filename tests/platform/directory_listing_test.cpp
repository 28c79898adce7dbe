// Directory listings on a temporary tree: the path part becomes current,
// matching files come first, then "[..]" and the subdirectories.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "layer_fixture.h"
#include "platform/text.h"

namespace pv::win::testing {
namespace {

namespace fs = std::filesystem;

// Control id of the list box that DlgDirList fills.
constexpr int kList = 404;
// Control id of the static that DlgDirList sets to the directory it listed.
constexpr int kDirectory = 403;

class DirectoryListingTest : public LayerTest {
 protected:
  // The working directory is saved so the destructor can restore it, because every listing changes
  // it.
  DirectoryListingTest() : home(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "pv-listing-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of pattern in place and returns that same buffer.
    root = fs::path(::mkdtemp(pattern.data())).lexically_normal();
    // The tree mixes upper and lower case, a name without a dot, a dot-name and two
    // subdirectories, so that matching, hiding and sorting can each be checked.
    for (const char* file : {"a.jpg", "B.JPG", "c.gif", "noext", ".hidden.jpg", "sub/x.tga",
                             "sub/README", "Other/y.jpg"}) {
      fs::create_directories((root / file).parent_path());
      std::ofstream(root / file) << "x";
    }
    fs::create_directory(root / ".git");
    // This directory matches *.jpg by name, so it shows whether directories appear as
    // "[empty.jpg]" rather than as files.
    fs::create_directory(root / "empty.jpg");  // a directory named like a file
    fs::current_path(root.parent_path());

    dialog = create_main();
    list = CreateWindow("listbox", "", WS_CHILD | WS_VISIBLE | LBS_SORT | LBS_NOTIFY, 0, 0, 50, 50,
                        dialog, HMENU{kList}, session.instance(), nullptr);
    CreateWindow("static", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 10, dialog, HMENU{kDirectory},
                 session.instance(), nullptr);
  }
  ~DirectoryListingTest() override {
    fs::current_path(home);
    fs::remove_all(root);
  }

  // Reads the list's texts straight from the layer's control state, in list order.
  std::vector<std::string> entries() const {
    std::vector<std::string> texts;
    for (const ListEntry& entry : find_window(list)->control.entries) {
      texts.push_back(entry.text);
    }
    return texts;
  }
  std::string shown_directory() const {
    char text[512];
    GetDlgItemText(dialog, kDirectory, text, sizeof text);
    return text;
  }
  // DlgDirList writes into the buffer, so the caller's string must stay alive and keep its size;
  // it returns 1 on success and 0 when the directory cannot be entered.
  int list_directory(std::string& buffer) {
    return DlgDirList(dialog, buffer.data(), kList, kDirectory, DDL_DRIVES | DDL_DIRECTORY);
  }
  // c_str stops at the first NUL, so this returns what DlgDirList left in the buffer even though
  // the string's size is unchanged.
  std::string left_in(const std::string& buffer) const { return buffer.c_str(); }

  fs::path home;
  fs::path root;
  HWND dialog;
  HWND list;
};

TEST_F(DirectoryListingTest, TheStaticThatNamesTheDirectoryIsMarkedAsAPath) {
  const HWND shown = GetDlgItem(dialog, kDirectory);
  EXPECT_FALSE(find_window(shown)->control.shows_path);
  std::string buffer = root.filename().string() + "/*.jpg";
  // The shows_path flag is clear before the call and set after it, so DlgDirList is what marks the
  // static.
  ASSERT_EQ(list_directory(buffer), 1);
  EXPECT_EQ(shown_directory(), root.string());
  EXPECT_TRUE(find_window(shown)->control.shows_path);
}

TEST_F(DirectoryListingTest, PathPartBecomesCurrentAndFilesPrecedeSubdirectories) {
  std::string path_spec = root.filename().string() + "/*.jpg";
  ASSERT_EQ(list_directory(path_spec), 1);
  // The pattern is matched without regard to case, so B.JPG is listed; .hidden.jpg and .git are
  // left out; [..] comes before the subdirectories, and the subdirectories sort without regard to
  // case.
  EXPECT_EQ(entries(), (std::vector<std::string>{"a.jpg", "B.JPG", "[..]", "[empty.jpg]", "[Other]",
                                                 "[sub]"}));
  EXPECT_EQ(fs::current_path(), root);
  EXPECT_EQ(shown_directory(), root.string());
  // Only the file pattern is left in the buffer once the path part has become current.
  EXPECT_EQ(left_in(path_spec), "*.jpg");
}

// A big folder is listed in one piece, in list order, within a ceiling that
// a list rebuilt for every name added (minutes for 20,000) cannot meet.
TEST_F(DirectoryListingTest, TwentyThousandNamesAreListedInOnePiece) {
  constexpr int kNames = 20000;
  const fs::path big = root / "big";
  fs::create_directory(big);
  std::vector<std::string> expected = {"[..]"};
  for (int i = 0; i < kNames; ++i) {
    // Created out of list order, in both cases.
    const int n = (i * 7919) % kNames;
    const std::string name = (n % 2 == 0 ? "p" : "Q") + std::to_string(n) + ".jpg";
    std::ofstream(big / name) << "x";
    expected.push_back(name);
  }
  // The expected order comes from sorts_before, with "[..]" sorted among the names.
  std::stable_sort(expected.begin(), expected.end(), sorts_before);
  std::string path_spec = (big / "*.jpg").string();
  {
    // Only the listing is timed; creating the files and comparing the lists fall outside the
    // 30-second scope.
    const Ceiling ceiling(30);
    ASSERT_EQ(list_directory(path_spec), 1);
  }
  EXPECT_EQ(entries(), expected);
}

TEST_F(DirectoryListingTest, StarDotStarListsNamesWithoutADotAndARelativeSubdirectory) {
  fs::current_path(root);
  std::string path_spec = "sub/*.*";
  ASSERT_EQ(list_directory(path_spec), 1);
  // With "*.*", names without a dot such as README match as well.
  EXPECT_EQ(entries(), (std::vector<std::string>{"README", "x.tga", "[..]"}));
  EXPECT_EQ(shown_directory(), (root / "sub").string());

  // The directory part is relative to sub, which the previous listing made current, so ".." leads
  // back to root.
  path_spec = "../*.GIF";
  ASSERT_EQ(list_directory(path_spec), 1);
  EXPECT_EQ(fs::current_path(), root);
  // The upper-case pattern still matches c.gif.
  EXPECT_EQ(entries().front(), "c.gif");
}

TEST_F(DirectoryListingTest, DirectoryThatCannotBeEnteredChangesNothing) {
  fs::current_path(root);
  std::string path_spec = "*.jpg";
  ASSERT_EQ(list_directory(path_spec), 1);
  const std::vector<std::string> before = entries();
  path_spec = "nosuch/*.gif";
  EXPECT_EQ(list_directory(path_spec), 0);
  // After a failed call the buffer keeps the whole spec, and the list and the working directory
  // stay as they were.
  EXPECT_EQ(left_in(path_spec), "nosuch/*.gif");
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(fs::current_path(), root);
}

TEST_F(DirectoryListingTest, PlainDirectoryNameListsItWithEveryFile) {
  fs::current_path(root);
  std::string path_spec = "Other";
  ASSERT_EQ(list_directory(path_spec), 1);
  EXPECT_EQ(fs::current_path(), root / "Other");
  EXPECT_EQ(entries(), (std::vector<std::string>{"y.jpg", "[..]"}));
  // A spec with no pattern enters the named directory and leaves "*" behind as its pattern.
  EXPECT_EQ(left_in(path_spec), "*");
}

TEST_F(DirectoryListingTest, SelectionGivesADirectoryWithASlashAndAFileBare) {
  fs::current_path(root);
  std::string path_spec = "*.jpg";
  ASSERT_EQ(list_directory(path_spec), 1);
  char buffer[64];
  // With no entry selected, DlgDirSelect returns 0 and writes an empty string.
  EXPECT_EQ(DlgDirSelect(dialog, buffer, sizeof buffer, kList), 0);
  EXPECT_STREQ(buffer, "");

  // The list reads a.jpg, B.JPG, [..], [empty.jpg], [Other], [sub], so index 5 is [sub].
  input::select_entry(list, 5);  // [sub]
  backend.dispatch_pending();
  EXPECT_NE(DlgDirSelect(dialog, buffer, sizeof buffer, kList), 0);
  EXPECT_STREQ(buffer, "sub/");

  SendMessage(list, LB_SETCURSEL, 2, 0);  // [..]
  EXPECT_NE(DlgDirSelect(dialog, buffer, sizeof buffer, kList), 0);
  EXPECT_STREQ(buffer, "../");

  SendMessage(list, LB_SETCURSEL, 1, 0);
  // A file gives 0 and its bare name, while directories give nonzero and a trailing slash.
  EXPECT_EQ(DlgDirSelect(dialog, buffer, sizeof buffer, kList), 0);
  EXPECT_STREQ(buffer, "B.JPG");
  char small[3];
  DlgDirSelect(dialog, small, sizeof small, kList);
  // With a three-byte buffer the name is cut to two characters plus the NUL.
  EXPECT_STREQ(small, "B.");
}

TEST_F(DirectoryListingTest, MultipleSelectionListSelectsItsCurrentEntry) {
  HWND files = CreateWindow("listbox", "", WS_CHILD | WS_VISIBLE | LBS_SORT | LBS_MULTIPLESEL, 0, 0,
                            50, 50, dialog, HMENU{600}, session.instance(), nullptr);
  fs::current_path(root);
  std::string path_spec = "*.*";
  // Control id 0 means no static is updated. Without DDL_DRIVES the list reads a.jpg, B.JPG,
  // c.gif, noext, then [..], so index 4 is [..].
  ASSERT_EQ(DlgDirList(dialog, path_spec.data(), 600, 0, DDL_DIRECTORY), 1);
  input::select_entry(files, 4);
  backend.dispatch_pending();
  char buffer[64];
  EXPECT_NE(DlgDirSelect(dialog, buffer, sizeof buffer, 600), 0);
  EXPECT_STREQ(buffer, "../");
}

}  // namespace
}  // namespace pv::win::testing
