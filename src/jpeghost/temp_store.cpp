/*
 * Supplies the back end for the run's memory manager. Small and large blocks come from
 * allocate_raw, and large ones are added to a running total. In temporary-file mode jmem_available
 * weighs that total against a fixed budget; otherwise it reports the system's free physical
 * memory. Backing store is a numbered file in TempPath that is opened exclusively, entered among
 * the files removed on a signal, and then read or written through the function pointers placed in
 * backing_store_struct. jmem_init must run first: it records the external-methods record that
 * every error and trace goes through, resets the total and the disk-space warning, and measures
 * free disk space once.
 */
#include "jpeghost/temp_store.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "core/block.h"
#include "core/host.h"
#include "core/options.h"
#include "core/removal_on_signal.h"
#include "jpeghost/errors.h"

namespace pv {
namespace {

constexpr const char* kCreateFailed = "Failed to create temporary file";
constexpr const char* kSeekFailed = "seek failed on temporary file";
constexpr const char* kChunkTooLarge = "MAX_ALLOC_CHUNK should be less than 64K";
constexpr const char* kReadFailed = "read failed on temporary file";
constexpr const char* kWriteFailed = "write failed on temporary file --- out of disk space?";
constexpr const char* kDiskSpaceWarning = "Insufficient space for temporary file!";
constexpr const char* kOpenedTrace = "Opened DOS file %d  %s";
constexpr const char* kClosedTrace = "Closed DOS file %d";

// Upper bound on byte_count for one read or write call; a larger request raises kChunkTooLarge,
// after the seek has been done.
constexpr int32_t kMaxTransfer = 65535;

// One instance serves the whole program; jmem_init resets total_used, avail_disk_space and Warned
// but not next_file_num, so file numbers keep rising across runs.
struct BackEndState {
  int16_t next_file_num = 0;  // never reset while the program runs
  // Sum of jget_large sizes, saturating at INT32_MAX; nothing here subtracts from it.
  int32_t total_used = 0;
  int64_t avail_disk_space = 0;  // 64-bit, as file offsets are
  // Set once the disk-space warning has been shown, so it appears at most once per run.
  int16_t Warned = 0;
  external_methods_ptr methods = nullptr;
};

BackEndState back_end_state;

// Saturates rather than wraps: 3,000,000,000 becomes 2,147,483,647.
int32_t clamp_to_int32(uint64_t value) {
  return static_cast<int32_t>(std::min<uint64_t>(value, std::numeric_limits<int32_t>::max()));
}

// Free bytes of the file system that holds TempPath.
int64_t free_disk_space(const std::string& directory) {
  struct statvfs info {};
  // An empty TempPath means the current directory; a failed statvfs reports 0 free bytes, so any
  // write at a positive offset then warns.
  if (statvfs(directory.empty() ? "." : directory.c_str(), &info) != 0) return 0;
  // Blocks available to unprivileged users times the fragment size, capped at INT64_MAX.
  const uint64_t bytes = uint64_t{info.f_bavail} * info.f_frsize;
  return static_cast<int64_t>(std::min<uint64_t>(bytes, std::numeric_limits<int64_t>::max()));
}

// Bumps the counter for every candidate, so last_temp_file_number also counts numbers that were
// skipped.
std::string select_file_name() {
  const std::string& dir = options().TempPath;
  std::string prefix = dir;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  for (;;) {
    ++back_end_state.next_file_num;
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, "JPG%03d.TMP", back_end_state.next_file_num);
    std::string name = prefix + leaf;
    // An existing file is never touched; its number is skipped.
    if (access(name.c_str(), F_OK) != 0) return name;
  }
}

void seek_or_fail(const backing_store_struct* info, int64_t file_offset) {
  // Seeks to an absolute offset; any failure is fatal through the run's error handler.
  if (lseek(info->handle, file_offset, SEEK_SET) == static_cast<off_t>(-1)) {
    raise_error(back_end_state.methods, kSeekFailed);
  }
}

void read_file_store(backing_store_struct* info, void* buffer_address, int64_t file_offset,
                     int32_t byte_count) {
  seek_or_fail(info, file_offset);
  if (byte_count > kMaxTransfer) raise_error(back_end_state.methods, kChunkTooLarge);
  auto* out = static_cast<uint8_t*>(buffer_address);
  size_t done = 0;
  const auto wanted = static_cast<size_t>(byte_count);
  while (done < wanted) {
    ssize_t n = read(info->handle, out + done, wanted - done);
    // A call interrupted by a signal is retried rather than treated as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) raise_error(back_end_state.methods, kReadFailed);
    // End of file stops the loop, and the rest of the buffer is zero-filled below.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  // A short read is no error: the part never written reads as zeros.
  std::fill(out + done, out + wanted, uint8_t{0});
}

void write_file_store(backing_store_struct* info, void* buffer_address, int64_t file_offset,
                      int32_t byte_count) {
  // Compares the offset with the free space measured at jmem_init; the warning does not stop the
  // write.
  if (file_offset > back_end_state.avail_disk_space && back_end_state.Warned == 0) {
    host().message_box(kDiskSpaceWarning, "Warning", BoxIcon::Exclamation);
    back_end_state.Warned = 1;
  }
  seek_or_fail(info, file_offset);
  if (byte_count > kMaxTransfer) raise_error(back_end_state.methods, kChunkTooLarge);
  const auto* in = static_cast<const uint8_t*>(buffer_address);
  size_t done = 0;
  const auto wanted = static_cast<size_t>(byte_count);
  while (done < wanted) {
    ssize_t n = write(info->handle, in + done, wanted - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes also counts as a failure, so the loop cannot spin forever.
    if (n <= 0) raise_error(back_end_state.methods, kWriteFailed);
    done += static_cast<size_t>(n);
  }
}

void close_file_store(backing_store_struct* info) {
  // The file is closed, deleted and dropped from the signal-removal list; the trace still reports
  // the handle number before it is set to -1.
  close(info->handle);
  std::remove(info->temp_name.c_str());
  keep_on_signal(info->signal_slot);
  info->signal_slot = -1;
  raise_trace(back_end_state.methods, 1, kClosedTrace, {info->handle});
  info->handle = -1;
}

bool open_file_store(backing_store_struct* info) {
  // While held lives, the file is created and entered among the files removed on a signal.
  SignalsHeld held;
  for (;;) {
    std::string name = select_file_name();
    // O_EXCL: a file that appeared since the check is skipped, never reused.
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // If another file took this name first, the next number is tried. Any other open failure
    // returns false, which jopen_backing_store turns into kCreateFailed.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    info->handle = fd;
    info->temp_name = std::move(name);
    info->signal_slot = remove_on_signal(info->temp_name.c_str());
    break;
  }
  // These are the operations the memory manager calls to page the array; close_file_store undoes
  // everything this function set up.
  info->read_backing_store = read_file_store;
  info->write_backing_store = write_file_store;
  info->close_backing_store = close_file_store;
  // The trace text is built only at trace level 1 or above; the path comes from TempPath and may
  // contain '%', so the text is escaped before it is passed on.
  if (back_end_state.methods->trace_level >= 1) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, kOpenedTrace, info->handle, info->temp_name.c_str());
    raise_trace(back_end_state.methods, 1, escape_percent(buffer).c_str());
  }
  return true;
}

}  // namespace

// Example: directory "/tmp" and number 7 give "/tmp/JPG007.TMP"; an empty directory gives the bare
// leaf name.
std::string temp_file_name(const std::string& directory, int number) {
  std::string name = directory;
  if (!name.empty() && name.back() != '/') name += '/';
  char leaf[32];
  std::snprintf(leaf, sizeof leaf, "JPG%03d.TMP", number);
  return name + leaf;
}

int16_t last_temp_file_number() {
  return back_end_state.next_file_num;
}

void jmem_init(external_methods_ptr emethods) {
  back_end_state.methods = emethods;
  // Temporary-file mode replaces the record's limit with kTempFileModeBudget, which jmem_available
  // then measures against.
  if (options().use_tmpfile != 0) emethods->max_memory_to_use = kTempFileModeBudget;
  back_end_state.total_used = 0;
  back_end_state.avail_disk_space = free_disk_space(options().TempPath);
  back_end_state.Warned = 0;
}

void jmem_term() {
  // After this the file operations have no record to raise errors through, so jmem_init must run
  // before they are used again.
  back_end_state.methods = nullptr;
}

void* jget_small(size_t sizeofobject) {
  // Small blocks are not counted against the budget and are returned uninitialised.
  return allocate_raw(sizeofobject, Fill::Uninitialised);
}

void jfree_small(void* object) {
  free_raw(object);
}

void* jget_large(size_t sizeofobject) {
  // The size is counted before allocating, and large blocks come back zero-filled.
  back_end_state.total_used = clamp_to_int32(uint64_t(back_end_state.total_used) + sizeofobject);
  return allocate_raw(sizeofobject, Fill::Zero);
}

void jfree_large(void* object) {
  free_raw(object);
}

int32_t jmem_available(int64_t /*min_bytes_needed*/, int64_t /*max_bytes_needed*/) {
  // Example: a budget of 400000 with 150000 already taken gives 250000; the result goes negative
  // once the total passes the budget.
  if (options().use_tmpfile != 0)
    return back_end_state.methods->max_memory_to_use - back_end_state.total_used;
  // The largest free block the system could hand out: its available memory.
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  // Example: 1,000,000 free pages of 4096 bytes is 4,096,000,000, which is clamped to
  // 2,147,483,647. The requested sizes play no part.
  return clamp_to_int32(uint64_t(pages) * uint64_t(page_size));
}

// The requested size is ignored; the file grows as writes reach further offsets.
void jopen_backing_store(backing_store_struct* info, int64_t /*total_bytes_needed*/) {
  if (!open_file_store(info)) raise_error(back_end_state.methods, kCreateFailed);
}

}  // namespace pv
