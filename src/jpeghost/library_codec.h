#pragma once
// What both libjpeg boundaries share: the error manager, the progress hook
// and the one way into the library. A derived class owns the library
// struct and makes every call through `guarded`.

#include <exception>

#include "core/records.h"
#include "jpeghost/errors.h"
#include "jpeghost/library_errors.h"

namespace pv {

// No real file has this many scans; thousands of them only take time.
inline constexpr int kMostScans = 1000;
inline constexpr const char* kTooManyScans = "More than %d scans in this JPEG file";

template <typename Record>
class LibraryCodec {
 public:
  LibraryCodec(const LibraryCodec&) = delete;
  LibraryCodec& operator=(const LibraryCodec&) = delete;

 protected:
  // The library struct is the derived class's member: it is not built yet.
  LibraryCodec(Record* record, j_common_ptr library) : record_(record), library_(library) {}
  ~LibraryCodec() = default;

  // Called before the library struct is created, which keeps its `err`.
  void install_errors() { install_library_errors(library_, errors_, record_->emethods); }

  // Called once the library struct exists.
  void install_progress() {
    progress_.pub.progress_monitor = &LibraryCodec::report;
    progress_.codec = this;
    library_->progress = &progress_.pub;
    // The environment must not change the library's memory limit.
    library_->mem->max_memory_to_use = 0;
  }

  template <typename Call>
  void call(Call c) {
    guarded(library_, errors_, c);
  }

  Record* record_;
  j_common_ptr library_;
  LibraryErrors errors_{};
  // Passes a preloading reader adds before the library's own.
  int16_t reader_passes_ = 0;

 private:
  struct Progress {
    jpeg_progress_mgr pub;  // first, so the library's pointer is ours
    LibraryCodec* codec;
  };

  // The run's monitor may reach the host, which may throw: keep the
  // exception and leave the library by its error path.
  static void report(j_common_ptr library) {
    auto* self = reinterpret_cast<Progress*>(library->progress)->codec;
    Record* record = self->record_;
    const jpeg_progress_mgr& p = *library->progress;
    record->total_passes = static_cast<int16_t>(self->reader_passes_ + p.total_passes);
    record->completed_passes = static_cast<int16_t>(self->reader_passes_ + p.completed_passes);
    try {
      if (library->is_decompressor &&
          reinterpret_cast<j_decompress_ptr>(library)->input_scan_number > kMostScans) {
        raise_error(record->emethods, kTooManyScans, {kMostScans});
      }
      record->methods->progress_monitor(record, static_cast<int32_t>(p.pass_counter),
                                        static_cast<int32_t>(p.pass_limit));
    } catch (...) {
      self->errors_.pending = std::current_exception();
    }
    if (self->errors_.pending) leave_library(self->errors_);
  }

  Progress progress_{};
};

}  // namespace pv
