#pragma once
// The system-dependent back end under the run's memory manager: where blocks
// come from, how much memory the big arrays may take, and the temporary files
// ("JPG%03d.TMP" in TempPath) that hold what does not fit.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/records.h"

namespace pv {

// File offsets are 64-bit: a whole-image array may pass 2 GB (a tall
// Targa file keeps three component rows per image row).
struct backing_store_struct {
  void (*read_backing_store)(backing_store_struct* info, void* buffer_address, int64_t file_offset,
                             int32_t byte_count);
  void (*write_backing_store)(backing_store_struct* info, void* buffer_address, int64_t file_offset,
                              int32_t byte_count);
  void (*close_backing_store)(backing_store_struct* info);
  int handle = -1;  // the open temporary file
  std::string temp_name;
  int signal_slot = -1;  // its entry among the files removed on SIGINT and the like
};

// Budget for large blocks in "Temporary file" mode.
inline constexpr int32_t kTempFileModeBudget = 400000;

// "JPG%03d.TMP" in `directory`, with a separator unless it ends in one.
std::string temp_file_name(const std::string& directory, int number);
// The number of the last temporary file named since the program started.
int16_t last_temp_file_number();

void jmem_init(external_methods_ptr emethods);
void jmem_term();
void* jget_small(size_t sizeofobject);
void jfree_small(void* object);
void* jget_large(size_t sizeofobject);
void jfree_large(void* object);
int32_t jmem_available(int64_t min_bytes_needed, int64_t max_bytes_needed);
// Raises "Failed to create temporary file" when no file can be made.
void jopen_backing_store(backing_store_struct* info, int64_t total_bytes_needed);

}  // namespace pv
