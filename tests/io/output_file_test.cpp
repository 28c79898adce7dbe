#include "io/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "support/support.h"

namespace pv {
namespace {

std::string text_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(int fd, const std::string& text) {
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// A new target that another process creates while ours is being written
// keeps the other file: the commit refuses and takes its own file away.
TEST(OutputFileTest, ANewTargetCreatedMeanwhileIsNeverReplaced) {
  test::ScratchDir dir;
  const std::filesystem::path target = dir.path() / "out.jpg";
  OutputFile output(target.string());
  const int fd = output.open();
  ASSERT_GE(fd, 0);
  write_text(fd, "ours");
  ::close(fd);
  std::ofstream(target, std::ios::binary) << "theirs";

  errno = 0;
  EXPECT_FALSE(output.commit());
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(text_of(target), "theirs");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.jpg"});
}

// The same steps without the other writer put the file in place, and a
// target that existed at open is replaced by the complete file.
TEST(OutputFileTest, ACompleteFileIsPutInPlace) {
  test::ScratchDir dir;
  const std::filesystem::path target = dir.path() / "out.jpg";
  for (const std::string text : {"first", "second"}) {
    SCOPED_TRACE(text);
    OutputFile output(target.string());
    const int fd = output.open();
    ASSERT_GE(fd, 0);
    write_text(fd, text);
    ::close(fd);
    EXPECT_TRUE(output.commit());
    EXPECT_EQ(text_of(target), text);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.jpg"});
  }
}

}  // namespace
}  // namespace pv
