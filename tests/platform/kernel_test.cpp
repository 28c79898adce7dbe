// File handles on real files.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "layer_fixture.h"

namespace pv::win::testing {
namespace {

namespace fs = std::filesystem;

class FileTest : public LayerTest {
 protected:
  FileTest() {
    std::string pattern = (fs::temp_directory_path() / "pv-files-XXXXXX").string();
    directory = ::mkdtemp(pattern.data());
    // The file is not created here, so each test decides whether it exists.
    path = (directory / "JPG001.TMP").string();
  }
  ~FileTest() override { fs::remove_all(directory); }

  fs::path directory;
  std::string path;
};

TEST_F(FileTest, AnExistingFileOpensForReadingOnly) {
  // Opening a file that does not exist yet fails.
  EXPECT_EQ(_lopen(path.c_str(), OF_READ), HFILE_ERROR);
  std::ofstream(path, std::ios::binary) << "abcdef";

  const HFILE file = _lopen(path.c_str(), OF_READ);
  ASSERT_NE(file, HFILE_ERROR);
  char buffer[8] = {};
  // The handle is used directly as a POSIX descriptor, and only the six written bytes are read
  // back.
  EXPECT_EQ(::read(file, buffer, 8), 6);
  EXPECT_STREQ(buffer, "abcdef");
  // OF_READ opens the file read-only, so writing fails.
  EXPECT_EQ(::write(file, "x", 1), -1);
  EXPECT_EQ(_lclose(file), 0);
}

TEST_F(FileTest, DirectoryDoesNotOpenAsAFile) {
  // A directory fails to open even though its path exists, and closing -1 reports an error.
  EXPECT_EQ(_lopen(directory.string().c_str(), OF_READ), HFILE_ERROR);
  EXPECT_EQ(_lclose(-1), HFILE_ERROR);
}

}  // namespace
}  // namespace pv::win::testing
