/*
 * Provides the run's memory services. jselmemmgr installs them into the record, and every block
 * handed out is listed in one RunMemory so that free_all can release it all. Sample arrays are cut
 * into chunks of whole rows of at most 65,400 bytes. Big arrays are first requested, then realised
 * together by alloc_big_arrays, which keeps as many rows in memory as fit and gives the rest a
 * backing store. access_big_sarray then pages through them.
 */
#include "jpeghost/memory.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "jpeghost/errors.h"
#include "jpeghost/temp_store.h"

namespace pv {

// One big array: its shape, the window of rows held in mem_buffer, and its backing file;
// rows_in_mem equals rows_in_array when the whole array fits.
struct big_sarray_control {
  int32_t rows_in_array = 0;
  int32_t samplesperrow = 0;
  int32_t unitheight = 0;
  JSAMPARRAY mem_buffer = nullptr;  // null until realised
  int32_t rows_in_mem = 0;
  int32_t rows_per_chunk = 0;
  int32_t cur_start_row = 0;  // array row held in mem_buffer[0]
  // Set when the window was handed out writable; it is written back before the window moves.
  bool dirty = false;
  bool b_s_open = false;
  backing_store_struct b_s_info;
};

namespace {

constexpr const char* kInsufficientMemory = "Insufficient memory (case %d)";
constexpr const char* kTooWide = "Image too wide for this implementation";
constexpr const char* kBogusAccess = "Bogus access_big_sarray request";
constexpr const char* kControllerMessedUp = "Virtual array controller messed up";

// One chunk of an array's rows: whole rows only, never straddling two blocks.
constexpr int32_t kMaxChunkBytes = 65400;
// Each extra small block counts as 128 bytes in alloc_big_arrays.
constexpr int32_t kBlockRowBytes = 128;  // one coefficient block of a block array

enum MemoryCase { kSmallCase = 1, kMediumCase = 2, kSampleArrayCase = 3 };

// Bookkeeping shared by every record of the run_memory.
struct RunMemory {
  std::vector<void*> small_blocks;
  std::vector<void*> large_blocks;
  std::vector<std::unique_ptr<big_sarray_control>> big_arrays;
  std::vector<void (*)()> resets;
};

// One record for the process; free_all empties it, so blocks of one run are released before the
// next run's are added.
RunMemory run_memory;

void* alloc_small(external_methods_ptr emethods, size_t sizeofobject) {
  void* p = jget_small(sizeofobject);
  // raise_error does not return, so a null block is never recorded.
  if (p == nullptr) raise_error(emethods, kInsufficientMemory, {kSmallCase});
  run_memory.small_blocks.push_back(p);
  return p;
}

void* get_large_or_fail(external_methods_ptr emethods, size_t sizeofobject, int which_case) {
  void* p = jget_large(sizeofobject);
  if (p == nullptr) raise_error(emethods, kInsufficientMemory, {which_case});
  run_memory.large_blocks.push_back(p);
  return p;
}

void* alloc_medium(external_methods_ptr emethods, size_t sizeofobject) {
  return get_large_or_fail(emethods, sizeofobject, kMediumCase);
}

int32_t rows_per_chunk(external_methods_ptr emethods, int32_t samplesperrow) {
  if (samplesperrow > kMaxChunkBytes) raise_error(emethods, kTooWide);
  // For example, rows of 3,000 samples give 65,400 / 3,000 = 21 rows per chunk. The max with 1
  // avoids a division by zero for empty rows, which then give 65,400.
  return kMaxChunkBytes / std::max<int32_t>(samplesperrow, 1);
}

JSAMPARRAY alloc_small_sarray(external_methods_ptr emethods, int32_t samplesperrow,
                              int32_t numrows) {
  const int32_t chunk_rows = rows_per_chunk(emethods, samplesperrow);
  const auto rows = static_cast<size_t>(std::max(numrows, 0));
  // The row-pointer table is one small block; the rows themselves are carved from large chunks.
  auto* table = static_cast<JSAMPARRAY>(alloc_small(emethods, rows * sizeof(JSAMPROW)));
  for (size_t row = 0; row < rows;) {
    // For example, 50 rows at 21 rows per chunk make chunks of 21, 21 and 8.
    const size_t this_chunk = std::min<size_t>(static_cast<size_t>(chunk_rows), rows - row);
    auto* chunk = static_cast<JSAMPROW>(get_large_or_fail(
        emethods, this_chunk * static_cast<size_t>(samplesperrow), kSampleArrayCase));
    for (size_t i = 0; i < this_chunk; ++i) {
      table[row++] = chunk + i * static_cast<size_t>(samplesperrow);
    }
  }
  return table;
}

big_sarray_ptr request_big_sarray(external_methods_ptr /*emethods*/, int32_t samplesperrow,
                                  int32_t numrows, int32_t unitheight) {
  auto control = std::make_unique<big_sarray_control>();
  control->rows_in_array = numrows;
  control->samplesperrow = samplesperrow;
  // A unit of at least 1 keeps the later divisions by unitheight from dividing by zero.
  control->unitheight = std::max(unitheight, 1);
  run_memory.big_arrays.push_back(std::move(control));
  return run_memory.big_arrays.back().get();
}

void alloc_big_arrays(external_methods_ptr emethods, int32_t extra_small_samples,
                      int32_t extra_small_blocks, int32_t extra_medium_space) {
  const int64_t total_extra_space = int64_t{extra_small_samples} +
                                    int64_t{extra_small_blocks} * kBlockRowBytes +
                                    int64_t{extra_medium_space};
  int64_t space_per_unitheight = 0;
  int64_t maximum_space = total_extra_space;
  for (const auto& a : run_memory.big_arrays) {
    // Arrays realised by an earlier call are skipped here and in the loop below.
    if (a->mem_buffer != nullptr) continue;
    space_per_unitheight += int64_t{a->unitheight} * a->samplesperrow;
    maximum_space += int64_t{a->rows_in_array} * a->samplesperrow;
  }
  // Every array keeps the same number of units in memory when not all fit.
  // Arrays of empty rows take no space and always fit.
  int64_t max_unitheights = INT32_MAX;
  if (space_per_unitheight > 0) {
    // The first argument is the least workable space, one unit of every array plus extras; the
    // second is everything fully in memory.
    const int64_t avail_mem =
        jmem_available(space_per_unitheight + total_extra_space, maximum_space);
    if (avail_mem < maximum_space) {
      // For example, 1,000,000 bytes available, 200,000 extra and 8,000 bytes per unit give 100
      // units per array. At least one unit is kept even when the extras alone exceed memory.
      max_unitheights =
          std::max<int64_t>((avail_mem - total_extra_space) / space_per_unitheight, 1);
    }
  }

  for (const auto& a : run_memory.big_arrays) {
    if (a->mem_buffer != nullptr) continue;
    // Units round up: 100 rows in units of 16 need 7.
    const int64_t min_units = (int64_t{a->rows_in_array} + a->unitheight - 1) / a->unitheight;
    if (min_units <= max_unitheights) {
      a->rows_in_mem = a->rows_in_array;
    } else {
      a->rows_in_mem = static_cast<int32_t>(max_unitheights * a->unitheight);
      // The file is sized for the whole array, so any window can go back to its own offset.
      jopen_backing_store(&a->b_s_info, int64_t{a->rows_in_array} * a->samplesperrow);
      a->b_s_open = true;
    }
    a->rows_per_chunk = rows_per_chunk(emethods, a->samplesperrow);
    a->mem_buffer = alloc_small_sarray(emethods, a->samplesperrow, a->rows_in_mem);
    a->cur_start_row = 0;
    a->dirty = false;
  }
}

// Moves the rows held in memory to or from the file, one chunk at a time.
void transfer_rows(big_sarray_ptr a, bool writing) {
  const int32_t bytes_per_row = a->samplesperrow;
  // Near the end the window holds fewer rows: with 100 rows, 48 in memory and the window at 96,
  // only 4 move.
  const int32_t rows = std::min(a->rows_in_mem, a->rows_in_array - a->cur_start_row);
  for (int32_t i = 0; i < rows; i += a->rows_per_chunk) {
    const int32_t count = std::min(a->rows_per_chunk, rows - i);
    const int64_t file_offset = int64_t{a->cur_start_row + i} * bytes_per_row;
    const int32_t byte_count = count * bytes_per_row;
    // Rows of one chunk lie back to back in one block.
    if (writing) {
      a->b_s_info.write_backing_store(&a->b_s_info, a->mem_buffer[i], file_offset, byte_count);
    } else {
      a->b_s_info.read_backing_store(&a->b_s_info, a->mem_buffer[i], file_offset, byte_count);
    }
  }
}

JSAMPARRAY access_big_sarray(external_methods_ptr emethods, big_sarray_ptr ptr, int32_t start_row,
                             bool writable) {
  // Rejects a unit that would run past the array's last row, or an array that alloc_big_arrays has
  // not realised yet.
  if (ptr == nullptr || start_row < 0 || start_row + ptr->unitheight > ptr->rows_in_array ||
      ptr->mem_buffer == nullptr) {
    raise_error(emethods, kBogusAccess);
  }
  if (start_row < ptr->cur_start_row ||
      start_row + ptr->unitheight > ptr->cur_start_row + ptr->rows_in_mem) {
    // An array that fit whole has no backing store, and its window never needs to move.
    if (!ptr->b_s_open) raise_error(emethods, kControllerMessedUp);
    if (ptr->dirty) {
      transfer_rows(ptr, true);
      ptr->dirty = false;
    }
    // Forward moves put the wanted rows first, backward moves last, so a
    // sequential pass reloads as seldom as possible.
    if (start_row > ptr->cur_start_row) {
      ptr->cur_start_row = start_row;
    } else {
      // For example, with 48 rows in memory and units of 16, a request for row 80 puts the window
      // at 48, so rows 80 to 95 are its last.
      ptr->cur_start_row = std::max(start_row + ptr->unitheight - ptr->rows_in_mem, 0);
    }
    transfer_rows(ptr, false);
  }
  if (writable) ptr->dirty = true;
  // The pointer is into the window and is valid until an access moves it.
  return ptr->mem_buffer + (start_row - ptr->cur_start_row);
}

void free_all(external_methods_ptr /*emethods*/) {
  // Backing stores are closed before clear() destroys their control records.
  for (const auto& a : run_memory.big_arrays) {
    if (a->b_s_open) {
      a->b_s_open = false;
      a->b_s_info.close_backing_store(&a->b_s_info);
    }
  }
  run_memory.big_arrays.clear();
  for (void* p : run_memory.large_blocks)
    jfree_large(p);
  run_memory.large_blocks.clear();
  for (void* p : run_memory.small_blocks)
    jfree_small(p);
  run_memory.small_blocks.clear();
  // Reset hooks run after the memory is freed, and the list is cleared so each runs once per
  // registration.
  for (auto reset : run_memory.resets)
    reset();
  run_memory.resets.clear();
  jmem_term();
}

}  // namespace

void jselmemmgr(external_methods_ptr emethods) {
  emethods->alloc_small = alloc_small;
  emethods->alloc_medium = alloc_medium;
  emethods->alloc_small_sarray = alloc_small_sarray;
  emethods->request_big_sarray = request_big_sarray;
  emethods->alloc_big_arrays = alloc_big_arrays;
  emethods->access_big_sarray = access_big_sarray;
  emethods->free_all = free_all;
  jmem_init(emethods);
}

void reset_at_run_end(void (*reset)()) {
  run_memory.resets.push_back(reset);
}

}  // namespace pv
