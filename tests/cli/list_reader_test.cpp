/*
 * Checks ListReader, which splits the bytes of a file descriptor into names at a separator byte.
 * Its next fills a string and returns Name, End or Later, and error reports an errno value once
 * the list has ended. The cases read from in-memory files, /dev/zero and a pipe. The third
 * constructor argument is a function returning bool. The tests pass never where they expect only
 * Name and End, and always where they expect Later when input stalls or yields nothing but empty
 * names.
 */
#include "cli/list_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

namespace pv::cli {
namespace {

// Passed to readers that are expected never to return Later.
bool never() {
  return false;
}

// Passed to readers that are expected to return Later when no name can be completed.
bool always() {
  return true;
}

// The names of `text` read through a file of its own.
std::vector<std::string> read_list(const std::string& text, char separator) {
  // An anonymous in-memory file, so no path on disk is needed.
  const int fd = memfd_create("list", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // The write leaves the offset at the end; without rewinding, the reader would see an empty list.
  lseek(fd, 0, SEEK_SET);
  ListReader reader(fd, separator, never);
  std::vector<std::string> names;
  std::string name;
  while (reader.next(name) == ListRead::Name)
    names.push_back(name);
  EXPECT_EQ(reader.error(), 0);
  close(fd);
  return names;
}

TEST(ListReaderTest, NamesHoldAnyByteButTheSeparatorAndEmptyOnesAreSkipped) {
  using Names = std::vector<std::string>;
  // PATH_MAX - 1 bytes leave room for a terminating NUL; the next test uses PATH_MAX bytes as one
  // byte too many.
  const std::string long_name(PATH_MAX - 1, 'n');  // the longest a path may have
  std::string many;
  Names many_names;
  // About 369 KB in all: 10 lines of 15 bytes, 90 of 16, 900 of 17, 9,000 of 18 and 10,000 of 19.
  for (int k = 0; k < 20'000; ++k) {
    many_names.push_back("dir/name " + std::to_string(k) + ".gif");
    many += many_names.back() + '\n';
  }
  struct Case {
    const char* name;
    std::string text;
    char separator;
    Names expected;
  };
  // The NUL case gives its length, 26, because a plain literal would stop at the first NUL. It
  // counts 14 bytes, a NUL, 8 bytes and three NULs (the last is the literal's own terminator), so
  // two empty names follow the last real one.
  const Case cases[] = {
      {"lines, one empty, the last without newline",
       "a.gif\nb c.tga\n\nlast.gif",
       '\n',
       {"a.gif", "b c.tga", "last.gif"}},
      {"NUL-separated with a newline and a Latin-1 byte",
       std::string("line\nbreak.gif\0caf\xe9.gif\0\0", 26),
       '\0',
       {"line\nbreak.gif", "caf\xe9.gif"}},
      {"the longest name", long_name + "\nx", '\n', {long_name, "x"}},
      {"names across many reads", many, '\n', many_names},
      {"nothing", "", '\n', {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_list(c.text, c.separator), c.expected) << c.name;
  }
}

// A list that is no list (a binary file, /dev/zero) ends at the first run
// of bytes longer than a name can be, and one of empty names alone gives way
// as a wait does: neither costs memory nor ignores a signal.
TEST(ListReaderTest, EndlessListsEndOrGiveWay) {
  // /dev/zero never ends and never holds a newline, so with '\n' one name grows until it is too
  // long.
  const int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(zero, 0);
  ListReader lines(zero, '\n', never);
  std::string name;
  EXPECT_EQ(lines.next(name), ListRead::End);
  EXPECT_EQ(lines.error(), ENAMETOOLONG);

  // Here every byte is a separator, so the list is endless empty names; with always the reader
  // returns Later instead of looping.
  ListReader empty_names(zero, '\0', always);
  EXPECT_EQ(empty_names.next(name), ListRead::Later);
  EXPECT_EQ(empty_names.next(name), ListRead::Later);
  close(zero);

  std::string too_long(PATH_MAX, 'n');
  const int fd = memfd_create("list", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string text = "a.gif\n" + too_long + "\nb.gif\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  lseek(fd, 0, SEEK_SET);
  ListReader reader(fd, '\n', never);
  ASSERT_EQ(reader.next(name), ListRead::Name);
  EXPECT_EQ(name, "a.gif");
  // The over-long name ends the whole list, so b.gif after it is never returned.
  EXPECT_EQ(reader.next(name), ListRead::End);
  EXPECT_EQ(reader.error(), ENAMETOOLONG);
  close(fd);
}

TEST(ListReaderTest, AWaitForMoreGivesWayAndKeepsTheNameCutShort) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const auto send = [&](const std::string& text) {
    ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  };
  send("first.gif\nsecond.g");
  ListReader reader(fds[0], '\n', always);
  std::string name;
  ASSERT_EQ(reader.next(name), ListRead::Name);
  EXPECT_EQ(name, "first.gif");
  EXPECT_EQ(reader.next(name), ListRead::Later);  // the writer is still there
  send("if\nthird");
  close(fds[1]);
  // The partial "second.g" survived the Later and now joins "if". "third" has no separator but is
  // returned once the writer has closed.
  ASSERT_EQ(reader.next(name), ListRead::Name);
  EXPECT_EQ(name, "second.gif");
  ASSERT_EQ(reader.next(name), ListRead::Name);
  EXPECT_EQ(name, "third");
  EXPECT_EQ(reader.next(name), ListRead::End);
  EXPECT_EQ(reader.error(), 0);
  close(fds[0]);
}

}  // namespace
}  // namespace pv::cli
