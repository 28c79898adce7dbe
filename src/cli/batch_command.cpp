#include "cli/batch_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <string_view>
#include <vector>

#include "batch/batch_convert.h"
#include "batch/name_list.h"
#include "cli/batch_progress.h"
#include "cli/batch_report.h"
#include "cli/list_reader.h"
#include "cli/standard_streams.h"
#include "cli/terminal_host.h"
#include "cli/worker_pool.h"
#include "core/file_ptr.h"
#include "io/output_file.h"
#include "jpeghost/errors.h"

namespace pv::cli {
namespace {

constexpr int kExitFailed = 1;
constexpr int kExitInterrupted = 3;  // a worker that stopped on a signal

// How a settled job ended, in JobEnd::value.
constexpr int kNotConvertible = 0;
constexpr int kUpToDate = 1;
constexpr int kTargetIsReport = 2;

constexpr const char* kNotConvertibleText = "not a GIF or Targa file name";
constexpr const char* kInterruptedText = "interrupted";
constexpr const char* kTargetIsReportText = "its target is the report";

void print_about(const std::string& name, std::string_view text) {
  std::fprintf(stderr, "picvane-convert: %s: %.*s\n", name.c_str(), static_cast<int>(text.size()),
               text.data());
}

// A target that is a regular file with some content, modified after its
// source: a folder, a FIFO or an empty file of that name is no JPEG.
bool up_to_date(const std::string& source, const std::string& target) {
  struct stat from {};
  struct stat to {};
  if (stat(source.c_str(), &from) != 0 || stat(target.c_str(), &to) != 0) return false;
  if (!S_ISREG(to.st_mode) || to.st_size == 0) return false;
  if (to.st_mtim.tv_sec != from.st_mtim.tv_sec) return to.st_mtim.tv_sec > from.st_mtim.tv_sec;
  return to.st_mtim.tv_nsec > from.st_mtim.tv_nsec;
}

// What a worker hands back: the bytes written, then each message as a kind
// letter, its text and a NUL.
constexpr char kWarning = 'w';
constexpr char kError = 'e';

struct Message {
  char kind;
  std::string_view text;
};

struct WorkerReply {
  int64_t bytes = 0;
  std::vector<Message> messages;  // views into the reply
};

WorkerReply parse_reply(std::string_view reply) {
  WorkerReply parsed;
  const size_t end_of_bytes = reply.find('\n');
  if (end_of_bytes == std::string_view::npos) return parsed;
  parsed.bytes = std::strtoll(std::string(reply.substr(0, end_of_bytes)).c_str(), nullptr, 10);
  reply.remove_prefix(end_of_bytes + 1);
  while (reply.size() > 1) {
    const size_t end = reply.find('\0');
    if (end == std::string_view::npos) break;
    parsed.messages.push_back({reply.front(), reply.substr(1, end - 1)});
    reply.remove_prefix(end + 1);
  }
  return parsed;
}

struct Interrupted {};

// The message of a failed conversion and, where a system call failed, the
// system's reason: "Couldn't open a.jpg for writing! (Permission denied)".
std::string with_reason(std::string message, int error) {
  while (!message.empty() && message.back() == '\n')
    message.pop_back();
  if (error != 0) message += std::string(" (") + std::strerror(error) + ")";
  return message;
}

// A worker's host: messages kept for the parent to print in order, no
// progress of its own (the parent's status line shows the batch's), and an
// interrupt ends the run at the next progress report, so its temporary
// files go on the way out.
class WorkerHost : public TerminalHost {
 public:
  explicit WorkerHost(const std::string& name) : TerminalHost(name, true) {}

  void poll(ClickRule /*rule*/) override {
    if (worker_stop_requested()) throw Interrupted{};
  }
  void message_box(const std::string& text, const std::string& /*caption*/,
                   BoxIcon /*icon*/) override {
    keep(kWarning, text);
  }
  void keep(char kind, std::string text) {
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    messages += kind;
    messages += text;
    messages += '\0';
  }

  std::string messages;
};

// The names of the command line, then those of the list.
class NameSource {
 public:
  NameSource(const std::vector<std::string>& files, ListReader* list)
      : files_(files), list_(list) {}

  ListRead next(std::string& name) {
    if (next_file_ < files_.size()) {
      name = files_[next_file_++];
      return ListRead::Name;
    }
    in_list_ = true;
    return list_ != nullptr ? list_->next(name) : ListRead::End;
  }
  // Whether the last name came from the list rather than the command line.
  bool in_list() const { return in_list_; }

 private:
  const std::vector<std::string>& files_;
  size_t next_file_ = 0;
  ListReader* list_;
  bool in_list_ = false;
};

struct BatchSettings {
  bool show_progress = false;  // the status line on standard error
  bool quiet = false;
  bool skip_up_to_date = false;
  ReportFile report;  // no stream: no report
  std::string report_name;
};

// The names a batch has taken, to convert a name given twice once, as the
// batch dialog's list does, in memory that does not grow with the list: a
// table of slots, each holding the last name whose hash chose it. A name
// found in its slot is certainly a repeat; a repeat whose slot another name
// took in between is converted again (the same JPEG written twice). No name
// is ever skipped that was not given before.
class SeenNames {
 public:
  SeenNames() : slots_(kSlots) {}

  // Whether `name` is a repeat; if not, it is remembered.
  bool repeat(const std::string& name) {
    std::string& slot = slots_[std::hash<std::string>{}(name) % kSlots];
    if (slot == name) return true;
    slot = name;
    return false;
  }

 private:
  static constexpr size_t kSlots = 4096;
  std::vector<std::string> slots_;
};

// Converts the names in list order, a name given twice once (see SeenNames).
class BatchWork final : public PoolWork {
 public:
  // `files` are known from the start, the list's names as they are read.
  BatchWork(NameSource& names, const std::vector<std::string>& files, BatchSettings settings)
      : names_(names), settings_(std::move(settings)), progress_(settings_.show_progress) {
    progress_.names_known(
        static_cast<int64_t>(std::unordered_set<std::string>(files.begin(), files.end()).size()));
  }

  Supply next(PoolJob& job) override {
    if (output_gone_) return Supply::End;
    for (;;) {
      const ListRead read = names_.next(job.name);
      if (read == ListRead::Later) return Supply::Later;
      if (read == ListRead::End) return Supply::End;
      if (seen_.repeat(job.name)) {
        // An endless list of one name must not keep the pool from its signals.
        if (pool_signal_pending()) return Supply::Later;
        continue;
      }
      job.target = batch_target_of(job.name);
      // Two names of one target must be written in list order, never at once.
      job.key = job.target ? file_key(job.target->jpeg) : std::string();
      if (names_.in_list()) progress_.names_known(1);
      return Supply::Job;
    }
  }

  bool settle(const PoolJob& job, JobEnd& end) override {
    if (!job.target) {
      end.value = kNotConvertible;
      return true;
    }
    // What writers killed outright left in a folder goes before the batch
    // writes there.
    const std::string folder = job.key.substr(0, job.key.find_last_of('/') + 1);
    if (!swept_.repeat(folder)) remove_stale_temporaries(folder);
    if (is_report(job.target->jpeg)) {
      end.value = kTargetIsReport;
      return true;
    }
    if (settings_.skip_up_to_date && up_to_date(job.name, job.target->jpeg)) {
      end.value = kUpToDate;
      return true;
    }
    return false;
  }

  int run(const PoolJob& job, std::string& reply) override {
    WorkerHost worker(job.name);
    int status = 0;
    int64_t bytes = 0;
    {
      ScopedHost scoped(worker);
      try {
        batch().current_file = job.name;
        compress_one(job.name, *job.target);
        struct stat written {};
        if (stat(job.target->jpeg.c_str(), &written) == 0) bytes = written.st_size;
      } catch (const FatalError& e) {
        worker.keep(kError, with_reason(e.what(), batch().system_error));
        status = kExitFailed;
      } catch (const Interrupted&) {
        status = kExitInterrupted;
      } catch (const std::exception& e) {
        worker.keep(kError, e.what());
        status = kExitFailed;
      }
      worker.end_of_run();
    }
    reply = std::to_string(bytes) + "\n" + worker.messages;
    return status;
  }

  // Results in the order of the list, so the output is the same for any
  // number of workers.
  void finished(const PoolJob& job, const JobEnd& end) override {
    const WorkerReply reply = parse_reply(end.reply);
    std::string own_message;  // one the parent adds
    FileStatus status = FileStatus::Failed;
    switch (end.kind) {
      case JobEndKind::Exited:
        if (end.value == 0) status = FileStatus::Converted;
        if (end.value == kExitInterrupted) own_message = kInterruptedText;
        break;
      case JobEndKind::Signaled:
        own_message = end.interrupted ? kInterruptedText
                                      : "worker ended by signal " + std::to_string(end.value);
        // Killed outright, it could not remove its temporary file.
        if (job.target) remove_temporaries_of(job.target->jpeg, end.worker);
        break;
      case JobEndKind::NotStarted:
        own_message = std::string("cannot start a worker: ") + std::strerror(end.value);
        break;
      case JobEndKind::Settled:
        if (end.value == kUpToDate) status = FileStatus::Skipped;
        if (end.value == kNotConvertible) own_message = kNotConvertibleText;
        if (end.value == kTargetIsReport) own_message = kTargetIsReportText;
        break;
    }

    progress_.clear();
    std::string message;
    for (const Message& m : reply.messages) {
      if (m.kind == kError || !settings_.quiet) print_about(job.name, m.text);
      if (!message.empty()) message += '\n';
      message += m.text;
    }
    if (!own_message.empty() && own_message != kInterruptedText) {
      print_about(job.name, own_message);
    }
    if (!own_message.empty()) {
      if (!message.empty()) message += '\n';
      message += own_message;
    }
    if (status == FileStatus::Converted) std::printf("%s\n", job.target->jpeg.c_str());
    // Once nobody reads the names, no more files are started.
    if (!flush_standard_output()) output_gone_ = true;
    all_ok_ = all_ok_ && status != FileStatus::Failed;
    write_report(FileRecord{
        job.name, job.target ? std::optional<std::string_view>(job.target->jpeg) : std::nullopt,
        status, message, status == FileStatus::Converted ? reply.bytes : 0,
        end.kind == JobEndKind::Settled ? 0 : end.milliseconds});
    progress_.file_done(status == FileStatus::Failed);
  }

  void interrupted() override {
    progress_.clear();
    std::fputs("picvane-convert: interrupted\n", stderr);
  }

  // The status line taken off the terminal for good.
  void end_progress() { progress_.clear(); }

  // Closes the report; false (told on stderr) when it is incomplete.
  bool close_report() {
    if (!settings_.report.stream) return true;
    if (close_stream(settings_.report.stream.release())) return true;
    report_failed(errno);
    return false;
  }

  bool all_ok() const { return all_ok_; }

 private:
  // Each line is flushed as its file ends, so a log collector can follow.
  void write_report(const FileRecord& record) {
    FILE* report = settings_.report.stream.get();
    if (report == nullptr) return;
    const std::string line = report_line(record);
    if (std::fwrite(line.data(), 1, line.size(), report) != line.size() ||
        std::fflush(report) != 0) {
      report_failed(errno);
      settings_.report.stream.reset();
    }
  }

  // Writing `target` would put a JPEG where the report's lines go.
  bool is_report(const std::string& target) const {
    struct stat file {};
    return settings_.report.stream && stat(target.c_str(), &file) == 0 &&
           file.st_dev == settings_.report.device && file.st_ino == settings_.report.inode;
  }

  void report_failed(int error) {
    print_about(settings_.report_name, std::string("cannot write: ") + std::strerror(error));
    all_ok_ = false;
  }

  NameSource& names_;
  BatchSettings settings_;
  SeenNames seen_;
  SeenNames swept_;  // folders
  bool all_ok_ = true;
  bool output_gone_ = false;
  BatchProgress progress_;
};

// The list's descriptor: standard input, or a file closed at the end.
struct ListFile {
  ListFile() = default;
  ~ListFile() {
    if (fd > STDIN_FILENO) close(fd);
  }
  ListFile(const ListFile&) = delete;
  ListFile& operator=(const ListFile&) = delete;

  int fd = -1;
};

}  // namespace

int run_batch(const CodingOptions& coding, const BatchOptions& options) {
  ListFile list_file;
  if (options.files_from == "-") {
    list_file.fd = STDIN_FILENO;
  } else if (!options.files_from.empty()) {
    list_file.fd = open(options.files_from.c_str(), O_RDONLY | O_CLOEXEC);
    if (list_file.fd < 0) {
      print_about(options.files_from, std::strerror(errno));
      return kExitFailed;
    }
  }
  BatchSettings settings;
  if (!options.report.empty()) {
    settings.report = open_report(options.report, list_file.fd, options.files);
    if (!settings.report.stream) {
      print_about(options.report, settings.report.error);
      return kExitFailed;
    }
    settings.report_name = options.report;
  }

  apply_coding_options(coding);
  const int workers = options.jobs > 0 ? options.jobs : available_cores();
  settings.show_progress = !coding.quiet && isatty(2) == 1;
  settings.quiet = coding.quiet;
  settings.skip_up_to_date = options.skip_up_to_date;
  ListReader list(list_file.fd, options.null_separated ? '\0' : '\n', pool_signal_pending);
  NameSource names(options.files, list_file.fd < 0 ? nullptr : &list);
  BatchWork work(names, options.files, std::move(settings));
  run_pool(work, workers);
  work.end_progress();
  bool ok = work.close_report() && work.all_ok();
  if (list.error() != 0) {
    print_about(options.files_from, std::string("cannot read: ") + std::strerror(list.error()));
    ok = false;
  }
  return ok ? 0 : kExitFailed;
}

}  // namespace pv::cli
