// picvane-convert: loads a picture as the Open command does, applies the
// edits given as the Edit commands do, and writes it as the Save command does;
// with --batch, converts GIF and Targa files to JPEG as the batch conversion
// does.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/batch_command.h"
#include "cli/convert_options.h"
#include "cli/standard_streams.h"
#include "cli/terminal_host.h"
#include "core/file_ptr.h"
#include "core/options.h"
#include "core/removal_on_signal.h"
#include "core/version.h"
#include "edit/orientation.h"
#include "io/output_file.h"
#include "io/picture_io.h"
#include "jpeghost/errors.h"
#include "picture/jpeg_metadata.h"
#include "picture/picture.h"

namespace {

constexpr int kExitFatal = 1;
constexpr int kExitUsage = 2;

int usage_error(const std::string& message) {
  std::fprintf(stderr, "picvane-convert: %s\n%s", message.c_str(), pv::cli::kUsage);
  return kExitUsage;
}

void apply(const pv::cli::ConvertOptions& convert) {
  pv::Display& display_info = pv::display();
  display_info.nPlanes = 1;
  display_info.nBitsPixel = convert.display_bits;
  display_info.nColors = pv::colors_of_display(display_info.nPlanes, display_info.nBitsPixel);

  pv::Options& opt = pv::options();
  opt.Use_8bitBm = convert.use_8bit ? 1 : 0;
  opt.TwoPassQuant = convert.one_pass ? 0 : 1;
  opt.Dithering = convert.no_dither ? 0 : 1;
}

// 0 when `path` opens for reading, else the system's reason, so that the
// message names it rather than the loader's "Could not open file". A FIFO or
// a device is left to the loader, which refuses it with that message.
int open_error(const std::string& path) {
  const int fd = pv::open_regular(path.c_str(), O_RDONLY);
  if (fd >= 0) close(fd);
  return fd >= 0 || errno == EINVAL ? 0 : errno;
}

// Turns the loaded picture upright and collects what the output keeps of
// the source's metadata, as the options ask; both only from a JPEG, and
// metadata only into a JPEG. False when there was no memory to turn it.
bool orient_and_collect(const pv::cli::CodingOptions& coding, pv::PictureFormat input,
                        pv::PictureFormat output, const std::string& path, pv::JpegMetadata& kept) {
  if (input != pv::PictureFormat::Jpeg || (!coding.keep_metadata && !coding.auto_orient)) {
    return true;
  }
  pv::JpegMetadata metadata = pv::read_jpeg_metadata(path);
  const auto orientation = pv::jpeg_orientation(metadata);
  if (coding.auto_orient && orientation) {
    if (!pv::apply_orientation(pv::current_picture(), *orientation)) return false;
    pv::mark_upright(metadata);
  }
  if (coding.keep_metadata && output == pv::PictureFormat::Jpeg) kept = std::move(metadata);
  return true;
}

int convert(int argc, char** argv) {
  const pv::cli::ParseResult parsed = pv::cli::parse_command_line(argc, argv);
  if (!parsed.command) return usage_error(parsed.error);
  const pv::cli::CommandLine& command = *parsed.command;
  const bool batch = command.mode == pv::cli::Mode::Batch;
  if (command.help) {
    std::fputs(pv::cli::kUsage, stdout);
    std::fputs(pv::cli::help_text().c_str(), stdout);
    if (!batch) std::fputs(pv::cli::kEditHelp, stdout);
    return 0;
  }
  if (command.version) {
    std::printf("picvane-convert %s\n", pv::kVersion);
    return 0;
  }
  if (batch) return pv::cli::run_batch(command.coding, command.batch);
  const pv::cli::ConvertOptions& convert = command.convert;
  const auto input_format = pv::format_of_letter(convert.input_format);
  if (!input_format || !pv::can_open(*input_format)) {
    return usage_error(std::string("this build cannot read format ") + convert.input_format);
  }
  const auto output_format = pv::format_of_letter(convert.output_format);
  if (!output_format) {
    return usage_error(std::string("this build cannot write format ") + convert.output_format);
  }
  apply(convert);
  pv::cli::apply_coding_options(command.coding);
  pv::install_signal_cleanup();

  const bool from_stream = convert.input == pv::cli::kStreamName;
  const bool to_stream = convert.output == pv::cli::kStreamName;
  pv::cli::TerminalHost terminal(from_stream ? pv::cli::kStandardInputName : convert.input,
                                 command.coding.quiet);
  pv::ScopedHost scoped(terminal);
  pv::cli::TemporaryFile spool;
  std::string input = convert.input;
  if (from_stream) {
    const std::string failure = pv::cli::spool_standard_input(pv::options().TempPath, spool);
    if (!failure.empty()) {
      terminal.report(failure);
      return kExitFatal;
    }
    input = spool.path();
  } else if (const int error = open_error(convert.input); error != 0) {
    terminal.report(std::strerror(error));
    return kExitFatal;
  }
  try {
    pv::load_picture(*input_format, input, convert.preview, nullptr);
    terminal.end_of_run();
    pv::JpegMetadata kept;
    if (!orient_and_collect(command.coding, *input_format, *output_format, input, kept) ||
        !pv::cli::apply_edits(convert.edits)) {
      terminal.show_silenced_message();  // the editor's memory message
      return kExitFatal;
    }
    // As the Save dialog does: create the file, then hand its handle over.
    // A failed save leaves no partial file and never the previous one cut.
    // Standard output gets the file once it is complete.
    terminal.set_file_name(to_stream ? pv::cli::kStandardOutputName : convert.output);
    pv::OutputFile output(convert.output);
    pv::cli::TemporaryFile piped;
    const int handle =
        to_stream ? piped.create(pv::options().TempPath, "picvane-stdout") : output.open();
    if (handle < 0) {
      terminal.report(to_stream ? "cannot create a temporary file in " + pv::options().TempPath +
                                      ": " + std::strerror(errno)
                                : std::string("cannot create: ") + std::strerror(errno));
      return kExitFatal;
    }
    if (!pv::save_picture(*output_format, handle, to_stream ? piped.path() : output.write_path(),
                          kept)) {
      terminal.show_silenced_message();
      return kExitFatal;
    }
    const int failure = to_stream         ? pv::cli::copy_to_standard_output(piped.path())
                        : output.commit() ? 0
                                          : errno;
    if (failure != 0) {
      terminal.report(std::string("cannot write: ") + std::strerror(failure));
      return kExitFatal;
    }
  } catch (const pv::FatalError& e) {
    terminal.end_of_run();
    terminal.report(e.what());
    return kExitFatal;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  pv::open_closed_standard_descriptors();
  pv::fail_writes_past_size_limit();
  pv::cli::fail_writes_to_closed_pipes();
  return pv::cli::finish_standard_output(convert(argc, argv));
}
