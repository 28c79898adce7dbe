// Memory blocks with injected failures, and file handles on real files.

#include <filesystem>
#include <string>

#include "layer_fixture.h"

namespace pv::win::testing {
namespace {

namespace fs = std::filesystem;

using MemoryTest = LayerTest;

TEST_F(MemoryTest, GlobalBlocksLockCountAndFreeOnce) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1000);
  ASSERT_TRUE(block);
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[0] | bytes[999], 0);
  EXPECT_EQ(GlobalLock(block), bytes);
  EXPECT_EQ(GlobalUnlock(block), 1);
  EXPECT_EQ(GlobalUnlock(block), 0);
  EXPECT_FALSE(GlobalFree(block));
  EXPECT_EQ(GlobalFree(block), block);
  EXPECT_EQ(GlobalLock(block), nullptr);
}

TEST_F(MemoryTest, InjectedFailuresHitTheChosenAllocations) {
  session.set_allocation_failures(1, 2);
  HGLOBAL first = GlobalAlloc(GMEM_FIXED, 16);
  HLOCAL second = LocalAlloc(LMEM_FIXED, 16);
  HGLOBAL third = GlobalAlloc(GMEM_FIXED, 16);
  HLOCAL fourth = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, 16);
  EXPECT_TRUE(first);
  EXPECT_EQ(second, nullptr);
  EXPECT_FALSE(third);
  ASSERT_NE(fourth, nullptr);
  EXPECT_EQ(LocalFree(fourth), nullptr);
  int not_ours = 0;
  EXPECT_EQ(LocalFree(&not_ours), &not_ours);
}

TEST_F(MemoryTest, LargestFreeBlockCanBeSetByTheTest) {
  EXPECT_GT(GlobalCompact(0), 0u);
  session.set_reported_free_memory(300000);
  EXPECT_EQ(GlobalCompact(0), 300000u);
}

class FileTest : public LayerTest {
 protected:
  FileTest() {
    std::string pattern = (fs::temp_directory_path() / "pv-files-XXXXXX").string();
    directory = ::mkdtemp(pattern.data());
    path = (directory / "JPG001.TMP").string();
  }
  ~FileTest() override { fs::remove_all(directory); }

  fs::path directory;
  std::string path;
};

TEST_F(FileTest, CreateWriteSeekReadAndEmptyAgain) {
  EXPECT_EQ(_lopen(path.c_str(), OF_READ), HFILE_ERROR);
  HFILE file = _lcreat(path.c_str(), 0);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_EQ(_lwrite(file, "abcdef", 6), 6u);
  EXPECT_EQ(_llseek(file, 2, 0), 2);
  char buffer[8] = {};
  EXPECT_EQ(_lread(file, buffer, 8), 4u);  // a short read at the end is no error
  EXPECT_STREQ(buffer, "cdef");
  EXPECT_EQ(_llseek(file, -1, 2), 5);
  EXPECT_EQ(_lclose(file), 0);

  file = _lopen(path.c_str(), OF_READ);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_EQ(_lwrite(file, "x", 1), static_cast<UINT>(-1));
  _lclose(file);

  file = _lcreat(path.c_str(), 0);
  _lclose(file);
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(FileTest, DirectoryDoesNotOpenAsAFile) {
  EXPECT_EQ(_lopen(directory.string().c_str(), OF_READ), HFILE_ERROR);
  EXPECT_EQ(_llseek(-1, 0, 0), -1);
  EXPECT_EQ(_lclose(-1), HFILE_ERROR);
}

}  // namespace
}  // namespace pv::win::testing
