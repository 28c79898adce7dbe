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
#include "cli/terminal_host.h"
#include "core/file_ptr.h"
#include "core/options.h"
#include "core/removal_on_signal.h"
#include "core/version.h"
#include "io/output_file.h"
#include "io/picture_io.h"
#include "jpeghost/errors.h"
#include "picture/picture.h"

namespace {

constexpr int kExitFatal = 1;
constexpr int kExitUsage = 2;

int usage_error(const std::string& message) {
  std::fprintf(stderr, "picvane-convert: %s\n%s", message.c_str(), pv::cli::kUsage);
  return kExitUsage;
}

void apply(const pv::cli::ConvertOptions& o) {
  pv::Display& d = pv::display();
  d.nPlanes = 1;
  d.nBitsPixel = o.display_bits;
  d.nColors = pv::colors_of_display(d.nPlanes, d.nBitsPixel);

  pv::Options& opt = pv::options();
  opt.Use_8bitBm = o.use_8bit ? 1 : 0;
  opt.TwoPassQuant = o.one_pass ? 0 : 1;
  opt.Dithering = o.no_dither ? 0 : 1;
}

// 0 when `path` opens for reading, else the system's reason, so that the
// message names it rather than the loader's "Could not open file". A FIFO or
// a device is left to the loader, which refuses it with that message.
int open_error(const std::string& path) {
  const int fd = pv::open_regular(path.c_str(), O_RDONLY);
  if (fd >= 0) close(fd);
  return fd >= 0 || errno == EINVAL ? 0 : errno;
}

}  // namespace

int main(int argc, char** argv) {
  pv::open_closed_standard_descriptors();
  pv::fail_writes_past_size_limit();
  const pv::cli::ParseResult parsed = pv::cli::parse_command_line(argc, argv);
  if (!parsed.command) return usage_error(parsed.error);
  const pv::cli::CommandLine& command = *parsed.command;
  const bool batch = command.mode == pv::cli::Mode::Batch;
  if (command.help) {
    std::fputs(pv::cli::kUsage, stdout);
    std::fputs(pv::cli::kHelp, stdout);
    if (!batch) std::fputs(pv::cli::kEditHelp, stdout);
    return 0;
  }
  if (command.version) {
    std::printf("picvane-convert %s\n", pv::kVersion);
    return 0;
  }
  if (batch) return pv::cli::run_batch(command.coding, command.batch);
  const pv::cli::ConvertOptions& o = command.convert;
  const auto input_format = pv::format_of_letter(o.input_format);
  if (!input_format || !pv::can_open(*input_format)) {
    return usage_error(std::string("this build cannot read format ") + o.input_format);
  }
  const auto output_format = pv::format_of_letter(o.output_format);
  if (!output_format) {
    return usage_error(std::string("this build cannot write format ") + o.output_format);
  }
  apply(o);
  pv::cli::apply_coding_options(command.coding);
  pv::install_signal_cleanup();

  pv::cli::TerminalHost terminal(o.input, command.coding.quiet);
  pv::ScopedHost scoped(terminal);
  if (const int error = open_error(o.input); error != 0) {
    terminal.report(std::strerror(error));
    return kExitFatal;
  }
  try {
    pv::load_picture(*input_format, o.input, o.preview, nullptr);
    terminal.end_of_run();
    if (!pv::cli::apply_edits(o.edits)) {
      terminal.show_silenced_message();  // the editor's memory message
      return kExitFatal;
    }
    // As the Save dialog does: create the file, then hand its handle over.
    // A failed save leaves no partial file and never the previous one cut.
    terminal.set_file_name(o.output);
    pv::OutputFile output(o.output);
    const int handle = output.open();
    if (handle < 0) {
      terminal.report(std::string("cannot create: ") + std::strerror(errno));
      return kExitFatal;
    }
    if (!pv::save_picture(*output_format, handle, output.write_path())) {
      terminal.show_silenced_message();
      return kExitFatal;
    }
    if (!output.commit()) {
      terminal.report(std::string("cannot write: ") + std::strerror(errno));
      return kExitFatal;
    }
  } catch (const pv::FatalError& e) {
    terminal.end_of_run();
    terminal.report(e.what());
    return kExitFatal;
  }
  return 0;
}
