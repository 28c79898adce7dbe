#include "cli/batch_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "batch/batch_convert.h"
#include "batch/name_list.h"
#include "cli/terminal_host.h"
#include "cli/worker_pool.h"
#include "jpeghost/errors.h"

namespace pv::cli {
namespace {

constexpr int kExitFailed = 1;
constexpr int kExitInterrupted = 3;  // a worker that stopped on a signal

// Two names of one target must be written in list order, never at once.
std::string target_key(const std::string& name) {
  std::error_code ec;
  const auto key =
      std::filesystem::weakly_canonical(std::filesystem::absolute(jpeg_name_of(name), ec), ec);
  return ec ? jpeg_name_of(name) : key.string();
}

std::string line_about(const std::string& name, const std::string& text) {
  return "picvane-convert: " + name + ": " + text + "\n";
}

struct Interrupted {};

// A worker's host: progress on the terminal when asked, warnings kept for
// the parent to print in order, and an interrupt ends the run at the next
// progress report, so its temporary files go on the way out.
class WorkerHost : public TerminalHost {
 public:
  WorkerHost(const std::string& name, bool show_progress, bool quiet)
      : TerminalHost(name, !show_progress), name_(name), quiet_(quiet) {}

  void poll(ClickRule /*rule*/) override {
    if (worker_stop_requested()) throw Interrupted{};
  }
  void message_box(const std::string& text, const std::string& /*caption*/,
                   BoxIcon /*icon*/) override {
    if (!quiet_) report(text);
  }
  void report(std::string text) {
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    messages += line_about(name_, text);
  }

  std::string messages;

 private:
  std::string name_;
  bool quiet_;
};

// The files of the command line in order, a name given twice converted
// once, as the batch dialog's list does.
class BatchWork final : public PoolWork {
 public:
  BatchWork(const std::vector<std::string>& files, bool show_progress, bool quiet)
      : files_(files), show_progress_(show_progress), quiet_(quiet) {}

  bool next(PoolJob& job) override {
    while (next_file_ < files_.size()) {
      const std::string& name = files_[next_file_++];
      if (!seen_.insert(name).second) continue;
      job.name = name;
      job.key = is_convertible(name) ? target_key(name) : std::string();
      return true;
    }
    return false;
  }

  bool settle(const PoolJob& job, JobEnd& /*end*/) override { return !is_convertible(job.name); }

  int run(const PoolJob& job, std::string& reply) override {
    WorkerHost worker(job.name, show_progress_, quiet_);
    int status = 0;
    {
      ScopedHost scoped(worker);
      try {
        batch().current_file = job.name;
        compress_one(job.name);
      } catch (const FatalError& e) {
        worker.report(e.what());
        status = kExitFailed;
      } catch (const Interrupted&) {
        status = kExitInterrupted;
      } catch (const std::exception& e) {
        worker.report(e.what());
        status = kExitFailed;
      }
      worker.end_of_run();
    }
    reply = std::move(worker.messages);
    return status;
  }

  // Results in the order of the list, so the output is the same for any
  // number of workers.
  void finished(const PoolJob& job, const JobEnd& end) override {
    std::string messages = end.reply;
    bool ok = false;
    switch (end.kind) {
      case JobEndKind::Exited:
        ok = end.value == 0;
        break;
      case JobEndKind::Signaled:
        if (!end.interrupted) {
          messages += line_about(job.name, "worker ended by signal " + std::to_string(end.value));
        }
        break;
      case JobEndKind::NotStarted:
        messages =
            line_about(job.name, std::string("cannot start a worker: ") + std::strerror(end.value));
        break;
      case JobEndKind::Settled:
        messages = line_about(job.name, "not a GIF or Targa file name");
        break;
    }
    std::fputs(messages.c_str(), stderr);
    if (ok) std::printf("%s\n", jpeg_name_of(job.name).c_str());
    std::fflush(stdout);
    all_ok_ = all_ok_ && ok;
  }

  void interrupted() override { std::fputs("picvane-convert: interrupted\n", stderr); }

  bool all_ok() const { return all_ok_; }

 private:
  const std::vector<std::string>& files_;
  size_t next_file_ = 0;
  std::unordered_set<std::string> seen_;
  bool show_progress_;
  bool quiet_;
  bool all_ok_ = true;
};

}  // namespace

int run_batch(const CodingOptions& coding, const BatchOptions& options) {
  apply_coding_options(coding);
  const int workers = options.jobs > 0 ? options.jobs : available_cores();
  const bool show_progress = workers == 1 && !coding.quiet && isatty(2) == 1;
  BatchWork work(options.files, show_progress, coding.quiet);
  run_pool(work, workers);
  return work.all_ok() ? 0 : kExitFailed;
}

}  // namespace pv::cli
