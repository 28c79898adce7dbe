/*
 * Tests the memory manager reached through a run's external_methods record: small and medium
 * blocks, sample arrays, and big sample arrays that stay in memory or spill to numbered temporary
 * files under options().TempPath. Each fixture test resets program state and points TempPath at a
 * scratch directory. The directory's listing then shows which files a run creates and removes. Big
 * arrays are requested first, realised together by alloc_big_arrays, then reached a row group at a
 * time through access_big_sarray. fail_allocation_after makes allocations fail on cue, and
 * TearDown sets it back to -1 so later tests allocate normally.
 */
#include "jpeghost/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include "core/block.h"
#include "core/host.h"
#include "core/options.h"
#include "jpeghost/errors.h"
#include "jpeghost/run.h"
#include "jpeghost/temp_store.h"
#include "support/support.h"

namespace pv {
namespace {

// The cast wraps the value modulo 256: row 3, col 20 gives 21 + 260 = 281, stored as 25. A row or
// column read from the wrong place therefore shows up as a mismatch.
uint8_t sample_of(int32_t row, int32_t col) {
  return static_cast<uint8_t>(row * 7 + col * 13);
}

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_program_state();
    options().TempPath = dir.path().string();
  }
  void TearDown() override {
    fail_allocation_after(-1);
    test::reset_program_state();
  }

  // Two arrays of 1000 x 320 samples: 640000 bytes, beyond the 400000 budget.
  void fill_and_check(DecompressRun& run, int32_t unitheight) {
    external_methods_ptr e = &run.e_methods;
    // Both arrays are requested before alloc_big_arrays realises them, the order every test here
    // keeps; each is 320 rows of 1000 samples, reached unitheight rows at a time.
    big_sarray_ptr a = e->request_big_sarray(e, 1000, 320, unitheight);
    big_sarray_ptr b = e->request_big_sarray(e, 1000, 320, unitheight);
    e->alloc_big_arrays(e, 0, 0, 0);
    // Writes every row group in ascending order; array b is shifted by one row so its data differs
    // from a's, and a swap of the two arrays fails the check.
    for (int32_t row = 0; row < 320; row += unitheight) {
      for (big_sarray_ptr array : {a, b}) {
        JSAMPARRAY rows = e->access_big_sarray(e, array, row, true);
        for (int32_t r = 0; r < unitheight; ++r) {
          for (int32_t col = 0; col < 1000; ++col) {
            rows[r][col] = sample_of(row + r + (array == b ? 1 : 0), col);
          }
        }
      }
    }
    // Reads back in descending order, with the second half shuffled by a fixed seed so failures
    // repeat. With unitheight 16 there are 20 starts, 304 down to 0, and the last ten, 144 down to
    // 0, come in shuffled order, far from the order they were written in.
    std::vector<int32_t> order;
    for (int32_t row = 0; row < 320; row += unitheight)
      order.push_back(row);
    std::reverse(order.begin(), order.end());
    std::mt19937 shuffle(5);
    std::shuffle(order.begin() + order.size() / 2, order.end(), shuffle);
    for (int32_t row : order) {
      for (big_sarray_ptr array : {a, b}) {
        JSAMPARRAY rows = e->access_big_sarray(e, array, row, false);
        for (int32_t r = 0; r < unitheight; ++r) {
          // Checks every 37th column, 0 through 999, which is 28 columns a row, enough to catch a
          // shifted or stale row without reading all of it.
          for (int32_t col = 0; col < 1000; col += 37) {
            ASSERT_EQ(rows[r][col], sample_of(row + r + (array == b ? 1 : 0), col))
                << "row " << row + r << " col " << col;
          }
        }
      }
    }
  }

  test::ScratchDir dir;
};

TEST_F(MemoryTest, TemporaryFileModeSpillsReadsBackAndDeletesItsFiles) {
  // use_tmpfile selects the mode in which big arrays over the budget go to temporary files.
  options().use_tmpfile = 1;
  test::RecordingHost recorder;  // the open and close traces stay unseen
  ScopedHost scoped(recorder);
  // Both unit heights divide the 320 rows, so the loops in fill_and_check never step past the end.
  for (int32_t unitheight : {1, 16}) {
    SCOPED_TRACE(unitheight);
    // The file counter keeps rising across runs, so the expected names are taken from its current
    // value.
    const int first = last_temp_file_number() + 1;
    {
      DecompressRun run;
      EXPECT_EQ(run.e_methods.max_memory_to_use, 400000);
      fill_and_check(run, unitheight);
      // One file for each of the two arrays; with an empty directory temp_file_name gives the bare
      // name that names() lists.
      EXPECT_EQ(dir.names(), (std::vector<std::string>{temp_file_name("", first),
                                                       temp_file_name("", first + 1)}));
    }
    // The files go once the run's scope closes, for each unit height.
    EXPECT_TRUE(dir.names().empty());
  }
  // Neither pass may show a message box.
  EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(MemoryTest, AvailableMemoryModeKeepsArraysInMemory) {
  // Without use_tmpfile the same 640000 bytes stay in memory and no file is written.
  DecompressRun run;
  fill_and_check(run, 4);
  EXPECT_TRUE(dir.names().empty());
}

TEST_F(MemoryTest, FatalErrorDeletesTheTemporaryFiles) {
  options().use_tmpfile = 1;
  try {
    DecompressRun run;
    // Only the raised error ends this run; fill_and_check completes and its files exist at that
    // point.
    fill_and_check(run, 1);
    ASSERT_FALSE(dir.names().empty());
    raise_error(&run.e_methods, "Bogus codesize %d", {99});
  } catch (const FatalError&) {
  }
  // The files are gone once the FatalError has left the run's scope.
  EXPECT_TRUE(dir.names().empty());
}

TEST_F(MemoryTest, NumberingNeverResetsAndSkipsExistingFiles) {
  options().use_tmpfile = 1;
  const int next = last_temp_file_number() + 1;
  // Someone else's file with the next number stays as it is.
  test::write_file(temp_file_name(dir.path().string(), next), {1, 2, 3});
  {
    DecompressRun run;
    external_methods_ptr e = &run.e_methods;
    e->request_big_sarray(e, 1000, 500, 1);
    e->alloc_big_arrays(e, 0, 0, 0);
    // The foreign file holds number next, so this run's single file takes next + 1.
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{temp_file_name("", next), temp_file_name("", next + 1)}));
  }
  {
    DecompressRun run;
    external_methods_ptr e = &run.e_methods;
    e->request_big_sarray(e, 1000, 500, 1);
    e->alloc_big_arrays(e, 0, 0, 0);
    // Number next + 1 is free again after the first run deleted its file, yet the new file gets
    // next + 2: the counter only goes up.
    EXPECT_EQ(dir.names().back(), temp_file_name("", next + 2));
  }
  // The foreign file's bytes are untouched.
  EXPECT_EQ(test::read_file(temp_file_name(dir.path().string(), next)),
            (std::vector<uint8_t>{1, 2, 3}));
}

TEST(TempStoreTest, NamesAndSeparators) {
  // Names are JPG, the number padded to three digits, and .TMP. A separator is added only when the
  // directory lacks one, an empty directory gives a bare name, and 1000 widens the number to four
  // digits.
  EXPECT_EQ(temp_file_name("/tmp/work", 1), "/tmp/work/JPG001.TMP");
  EXPECT_EQ(temp_file_name("/tmp/work/", 1), "/tmp/work/JPG001.TMP");
  EXPECT_EQ(temp_file_name("/", 42), "/JPG042.TMP");
  EXPECT_EQ(temp_file_name("/tmp", 1000), "/tmp/JPG1000.TMP");
  EXPECT_EQ(temp_file_name("", 7), "JPG007.TMP");
}

TEST_F(MemoryTest, FailuresEndTheRunWithTheirMessages) {
  options().use_tmpfile = 1;
  // A directory that does not exist, so creating a temporary file fails.
  options().TempPath = (dir.path() / "missing").string();
  const struct {
    const char* name;
    int64_t fail_after;  // -1: no allocation fails
    const char* message;
    void (*call)(external_methods_ptr e);
  } cases[] = {
      {"small block", 0, "Insufficient memory (case 1)\n",
       [](external_methods_ptr e) { e->alloc_small(e, 10); }},
      {"medium block", 0, "Insufficient memory (case 2)\n",
       [](external_methods_ptr e) { e->alloc_medium(e, 1000); }},
      {"sample array chunk", 2, "Insufficient memory (case 3)\n",
       [](external_methods_ptr e) { e->alloc_small_sarray(e, 60000, 3); }},
      {"row over a chunk", -1, "Image too wide for this implementation\n",
       [](external_methods_ptr e) { e->alloc_small_sarray(e, 65401, 1); }},
      {"temporary file", -1, "Failed to create temporary file\n",
       [](external_methods_ptr e) {
         e->request_big_sarray(e, 1000, 1000, 1);
         e->alloc_big_arrays(e, 0, 0, 0);
       }},
      {"row outside the array", -1, "Bogus access_big_sarray request\n",
       [](external_methods_ptr e) {
         big_sarray_ptr a = e->request_big_sarray(e, 10, 10, 2);
         e->alloc_big_arrays(e, 0, 0, 0);
         // Row 9 of a 10-row array reached two rows at a time is refused.
         e->access_big_sarray(e, a, 9, false);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DecompressRun run;
    // Set per case and cleared after it, so each case's DecompressRun starts with working
    // allocation.
    fail_allocation_after(c.fail_after);
    try {
      c.call(&run.e_methods);
      // Reached only if the call returned without raising an error.
      ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    fail_allocation_after(-1);
  }
}

TEST_F(MemoryTest, ArraysOfEmptyRowsAreRealised) {
  options().use_tmpfile = 1;
  DecompressRun run;
  external_methods_ptr e = &run.e_methods;
  // An array 0 samples wide still yields a row pointer, and no file is created even in temporary
  // file mode.
  big_sarray_ptr empty = e->request_big_sarray(e, 0, 6, 3);
  e->alloc_big_arrays(e, 0, 0, 0);
  EXPECT_NE(e->access_big_sarray(e, empty, 3, true), nullptr);
  EXPECT_TRUE(dir.names().empty());
}

TEST_F(MemoryTest, OneFreeAllReleasesBothRecordsOfARun) {
  options().use_tmpfile = 1;
  external_methods_struct first{};
  external_methods_struct second{};
  // Each record gets its error and memory methods set up separately; only first makes a request
  // and only second realises arrays.
  jselerror(&first);
  jselmemmgr(&first);
  jselerror(&second);
  jselmemmgr(&second);
  first.request_big_sarray(&first, 1000, 500, 1);
  second.request_big_sarray(&second, 1000, 500, 1);
  second.alloc_big_arrays(&second, 0, 0, 0);
  // Two files, one for each record's request, although only second called alloc_big_arrays.
  EXPECT_EQ(dir.names().size(), 2u);
  second.free_all(&second);
  // free_all on second removes first's file too.
  EXPECT_TRUE(dir.names().empty());
}

// Offsets past 2 GiB compare with the free space in 64 bits: no false alarm.
TEST_F(MemoryTest, WritesPastTwoGigabytesWarnOnlyWhenTheDiskIsFull) {
  test::RecordingHost recorder;
  ScopedHost scoped{recorder};
  std::error_code ec;
  const auto space = std::filesystem::space(dir.path(), ec);
  // Skipped unless 4 GiB are free, so the 3 GiB offset stays within the free space and must not
  // warn.
  if (ec || space.available < (int64_t{4} << 30)) GTEST_SKIP() << "needs 4 GiB free";
  DecompressRun run;
  backing_store_struct info;
  jopen_backing_store(&info, 0);
  uint8_t bytes[16] = {1, 2, 3};
  // A sparse file: only the last bytes take space.
  info.write_backing_store(&info, bytes, int64_t{3} << 30, 16);
  info.close_backing_store(&info);
  // No warning box for a write within the free space.
  EXPECT_TRUE(recorder.boxes.empty());
}

// A write past the free space of TempPath's file system is told once per
// run, and the write itself still goes ahead.
TEST_F(MemoryTest, AWritePastTheFreeSpaceWarnsOncePerRun) {
  test::RecordingHost recorder;
  ScopedHost scoped{recorder};
  std::error_code ec;
  const auto space = std::filesystem::space(dir.path(), ec);
  ASSERT_FALSE(ec);
  // Well past what is free, so files written meanwhile do not matter; the
  // file stays sparse.
  const auto offset = static_cast<int64_t>(space.available) + (int64_t{1} << 30);
  uint8_t bytes[16] = {1, 2, 3};
  for (int run_number = 0; run_number < 2; ++run_number) {
    DecompressRun run;
    backing_store_struct info;
    jopen_backing_store(&info, 0);
    // A write at offset 0 fits, so the count still equals the boxes of earlier runs.
    info.write_backing_store(&info, bytes, 0, 16);
    EXPECT_EQ(recorder.boxes.size(), static_cast<size_t>(run_number));
    // Two writes past the free space give one box between them.
    info.write_backing_store(&info, bytes, offset, 16);
    info.write_backing_store(&info, bytes, offset + 16, 16);
    info.close_backing_store(&info);
  }
  // One box for each of the two runs.
  ASSERT_EQ(recorder.boxes.size(), 2u);
  for (const test::ShownBox& box : recorder.boxes) {
    EXPECT_EQ(box.text, "Insufficient space for temporary file!");
    EXPECT_EQ(box.caption, "Warning");
    EXPECT_EQ(box.icon, BoxIcon::Exclamation);
  }
}

// Bumped by the reset callbacks; global because the registered lambdas capture nothing.
int resets_seen = 0;

// A module's state is put back once per run, on the normal and the fatal path.
TEST_F(MemoryTest, RunEndResetsModuleStateOnEveryPath) {
  resets_seen = 0;
  {
    DecompressRun run;
    // Registered during the run and called once when the run's scope closes.
    reset_at_run_end([] { ++resets_seen; });
  }
  EXPECT_EQ(resets_seen, 1);
  try {
    DecompressRun run;
    reset_at_run_end([] { ++resets_seen; });
    // On the fatal path the callback still runs once as the exception leaves the run.
    raise_error(&run.e_methods, "stop");
  } catch (const FatalError&) {
  }
  EXPECT_EQ(resets_seen, 2);
  { DecompressRun run; }
  // A later run with nothing registered leaves the count at 2: registrations do not carry over.
  EXPECT_EQ(resets_seen, 2);
}

}  // namespace
}  // namespace pv
