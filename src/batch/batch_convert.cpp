/*
 * Converts GIF and Targa files named in the name list to JPEGs, one compression run per file.
 * compress_files pops names from the front of the list, and compress_one picks the reader by
 * format, opens source and target, refuses a target that is the source itself, and compresses with
 * the Quality and Optim options. Each progress report rewrites the caption and polls the host,
 * where a click can clear BatchCompress. A failure raises a fatal error and leaves the system's
 * errno in batch().system_error for a caller that shows it.
 */
#include "batch/batch_convert.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "batch/name_list.h"
#include "core/file_name.h"
#include "core/file_ptr.h"
#include "core/host.h"
#include "core/options.h"
#include "core/picture_format.h"
#include "formats/gif/gif_reader.h"
#include "formats/targa/targa_reader.h"
#include "io/output_file.h"
#include "jpeghost/errors.h"
#include "jpeghost/run.h"
#include "picture/progress.h"
#include "pipeline/jpeg_encode.h"

namespace pv {
namespace {

constexpr const char* kCannotRead = "Couldn't open %s for reading!";
constexpr const char* kCannotWrite = "Couldn't open %s for writing!";
constexpr const char* kTargetIsSource = "Couldn't open %s for writing: it is %s itself!";

// `error` is the system's reason, kept for a caller that shows it.
[[noreturn]] void raise_with_name(external_methods_ptr emethods, int error, const char* format,
                                  const std::string& name, const std::string& other = {}) {
  batch().system_error = error;
  // Every format gets both names, and one with a single %s ignores the second. The first snprintf
  // only measures; the second writes size+1 bytes to fit the NUL, which resize then drops.
  const auto size =
      static_cast<size_t>(std::snprintf(nullptr, 0, format, name.c_str(), other.c_str()));
  std::string text(size + 1, '\0');
  std::snprintf(text.data(), text.size(), format, name.c_str(), other.c_str());
  text.resize(size);
  raise_error(emethods, escape_percent(text).c_str());
}

// Whatever path leads there (a link, a hard link, "./"), writing the target
// would destroy the source it is made from.
bool is_same_file(FILE* source, const std::string& target) {
  struct stat from {};
  struct stat to {};
  // False when either stat fails, as for a target that does not exist yet.
  return fstat(fileno(source), &from) == 0 && stat(target.c_str(), &to) == 0 &&
         from.st_dev == to.st_dev && from.st_ino == to.st_ino;
}

}  // namespace

std::optional<BatchTarget> batch_target_of(const std::string& fname) {
  const auto format = format_of_extension(fname);
  if (!format || !batch_converts(*format)) return std::nullopt;
  return BatchTarget{*format, jpeg_name_of(fname)};
}

std::string jpeg_name_of(const std::string& fname) {
  return with_extension(fname, ".jpg");
}

void batch_progress_monitor(compress_info_ptr cinfo, int32_t loopcounter, int32_t looplimit) {
  Host& h = host();
  h.set_caption(progress_caption("Compressing " + batch().current_file, cinfo->completed_passes,
                                 cinfo->total_passes, loopcounter, looplimit));
  h.poll(ClickRule::StopsSlideShowAndBatch);
}

void compress_one(const std::string& fname) {
  if (const auto target = batch_target_of(fname)) compress_one(fname, *target);
}

void compress_one(const std::string& fname, const BatchTarget& batch_target) {
  CompressRun run;
  compress_info_ptr cinfo = &run.cinfo;
  cinfo->methods->c_ui_method_selection = c_ui_method_selection;
  j_c_defaults(cinfo);
  cinfo->methods->progress_monitor = batch_progress_monitor;

  if (batch_target.format == PictureFormat::Targa) {
    jselrtarga(cinfo);
  } else {
    jselrgif(cinfo);
  }
  const std::string& target = batch_target.jpeg;

  // Cleared first so an errno left by an earlier file is not reported with this file's error.
  batch().system_error = 0;
  FilePtr source = open_for_reading(fname.c_str());
  if (!source) raise_with_name(cinfo->emethods, errno, kCannotRead, fname);
  cinfo->input_file = source.get();
  if (is_same_file(source.get(), target)) {
    source.reset();
    // 0: no system call failed here, so no reason is added to the message.
    raise_with_name(cinfo->emethods, 0, kTargetIsSource, target, fname);
  }
  // The target appears only complete; a FIFO or device is never written.
  OutputFile output(target, SpecialTarget::Refuse);
  const int handle = output.open();
  FilePtr stream(handle < 0 ? nullptr : fdopen(handle, "wb"));
  if (!stream) {
    // errno is saved before close can change it; the descriptor is closed here because no stream
    // took it.
    const int error = errno;
    if (handle >= 0) close(handle);
    source.reset();
    raise_with_name(cinfo->emethods, error, kCannotWrite, target);
  }
  cinfo->output_file = stream.get();

  const Options& settings = options();
  try {
    jpeg_compress(cinfo, stream.get(), settings.Quality, settings.Optim != 0);
  } catch (const FatalError&) {
    // The library's write error: the failed write left its reason.
    if (std::ferror(stream.get()) != 0) batch().system_error = errno;
    throw;
  }
  source.reset();
  // commit is tried only after the stream has closed cleanly; the errno of whichever step failed
  // goes with the message.
  if (!close_stream(stream.release()) || !output.commit()) {
    raise_with_name(cinfo->emethods, errno, kCannotWrite, target);
  }
}

void compress_files() {
  Host& h = host();
  const std::string saved_caption = h.caption();
  BatchWork& work = batch();
  work.BatchCompress = 1;
  // The loop pops every name even after a click has cleared BatchCompress, so the rest of the list
  // is emptied without being converted; current_file is set first for the progress caption.
  while (work.piclist) {
    work.current_file = pop_name();
    if (work.BatchCompress == 1) compress_one(work.current_file);
  }
  work.BatchCompress = 0;
  // Takes down any hourglass the runs' polling left up, then puts the saved caption back.
  h.end_of_run();
  h.set_caption(saved_caption);
}

}  // namespace pv
