#pragma once
// libjpeg's progress hook, passed on to the progress monitor of the run's
// record with the library's pass counts.

#include <cstdint>

#include "jpeghost/library_errors.h"

namespace pv {

template <typename Record>
struct LibraryProgress {
  jpeg_progress_mgr pub;  // first, so the library's pointer is ours
  Record* cinfo;

  void install(j_common_ptr library, Record* record) {
    cinfo = record;
    pub.progress_monitor = &LibraryProgress::report;
    library->progress = &pub;
  }

  static void report(j_common_ptr library) {
    auto* self = reinterpret_cast<LibraryProgress*>(library->progress);
    Record* record = self->cinfo;
    record->total_passes = static_cast<int16_t>(self->pub.total_passes);
    record->completed_passes = static_cast<int16_t>(self->pub.completed_passes);
    record->methods->progress_monitor(record, static_cast<int32_t>(self->pub.pass_counter),
                                      static_cast<int32_t>(self->pub.pass_limit));
  }
};

}  // namespace pv
