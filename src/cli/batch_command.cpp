#include "cli/batch_command.h"

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_convert.h"
#include "batch/name_list.h"
#include "cli/convert_options.h"
#include "cli/terminal_host.h"
#include "core/options.h"
#include "jpeghost/errors.h"

namespace pv::cli {
namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 3;  // a worker that stopped on a signal
constexpr int kMaxJobs = 256;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct BatchOptions {
  std::vector<std::string> files;
  int jobs = 0;  // 0: one per core
  int16_t quality = 75;
  bool optimize = true;
  bool temp_file = false;
  std::string temp_dir;
  bool quiet = false;
  bool help = false;
};

struct Parsed {
  std::optional<BatchOptions> options;
  std::string error;
};

std::optional<long> number(const char* text, long low, long high) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || errno != 0 || value < low || value > high) return std::nullopt;
  return value;
}

Parsed parse(int argc, const char* const* argv) {
  BatchOptions o;
  auto fail = [](std::string message) { return Parsed{std::nullopt, std::move(message)}; };
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (only_files || arg.empty() || arg[0] != '-' || arg == "-") {
      o.files.emplace_back(arg);
    } else if (arg == "--") {
      only_files = true;
    } else if (arg == "--batch") {
      continue;  // the mode itself
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "-j" || arg == "--jobs" || (arg.size() > 2 && arg.substr(0, 2) == "-j")) {
      const char* v = arg.size() > 2 && arg[1] == 'j' ? argv[i] + 2 : value();
      const auto jobs = number(v, 1, kMaxJobs);
      if (!jobs) return fail("-j takes a number of jobs from 1 to " + std::to_string(kMaxJobs));
      o.jobs = static_cast<int>(*jobs);
    } else if (arg == "--quality") {
      const auto q = number(value(), 0, 100);
      if (!q) return fail("--quality takes a number from 0 to 100");
      o.quality = static_cast<int16_t>(*q);
    } else if (arg == "--no-optimize") {
      o.optimize = false;
    } else if (arg == "--temp-file") {
      o.temp_file = true;
    } else if (arg == "--temp-dir") {
      const char* v = value();
      if (v == nullptr || *v == '\0') return fail("--temp-dir needs a directory");
      o.temp_dir = v;
    } else if (arg == "--quiet" || arg == "-q") {
      o.quiet = true;
    } else {
      return fail("unknown option for --batch: " + std::string(arg));
    }
  }
  if (!o.help && o.files.empty()) return fail("--batch needs at least one FILE");
  return Parsed{o, {}};
}

int cores() {
  cpu_set_t set;
  const long count =
      sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : sysconf(_SC_NPROCESSORS_ONLN);
  return static_cast<int>(std::clamp(count, 1L, long{kMaxJobs}));
}

// Two names of one target must be written in list order, never at once.
std::string target_key(const std::string& name) {
  std::error_code ec;
  const auto key =
      std::filesystem::weakly_canonical(std::filesystem::absolute(jpeg_name_of(name), ec), ec);
  return ec ? jpeg_name_of(name) : key.string();
}

// Worker side -----------------------------------------------------------

volatile sig_atomic_t stop_requested = 0;

void request_stop(int) {
  stop_requested = 1;
}

// The parent takes its signals with sigwaitinfo; a handler keeps SIGCHLD
// from being discarded where its default would ignore it.
void child_ended(int) {}

struct Interrupted {};

// A worker's host: progress on the terminal when asked, warnings kept for
// the parent to print in order, and an interrupt ends the run at the next
// progress report, so its temporary files go on the way out.
class WorkerHost : public TerminalHost {
 public:
  WorkerHost(const std::string& name, bool show_progress, bool quiet)
      : TerminalHost(name, !show_progress), name_(name), quiet_(quiet) {}

  void poll(ClickRule /*rule*/) override {
    if (stop_requested != 0) throw Interrupted{};
  }
  void message_box(const std::string& text, const std::string& /*caption*/,
                   BoxIcon /*icon*/) override {
    if (!quiet_) report(text);
  }
  void report(std::string text) {
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    messages += "picvane-convert: " + name_ + ": " + text + "\n";
  }

  std::string messages;

 private:
  std::string name_;
  bool quiet_;
};

void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

[[noreturn]] void run_worker(const std::string& name, int report_fd, bool show_progress,
                             bool quiet) {
  struct sigaction action {};
  action.sa_handler = request_stop;
  sigemptyset(&action.sa_mask);
  for (int s : kStopSignals)
    sigaction(s, &action, nullptr);
  signal(SIGCHLD, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  WorkerHost worker(name, show_progress, quiet);
  int status = 0;
  {
    ScopedHost scoped(worker);
    try {
      batch().current_file = name;
      compress_one(name);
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
  write_all(report_fd, worker.messages);
  close(report_fd);
  _exit(status);
}

// Parent side -----------------------------------------------------------

enum class JobState { Waiting, Running, Done };

struct Job {
  std::string name;
  std::string key;
  JobState state = JobState::Waiting;
  bool ok = false;
  std::string messages;
  pid_t pid = -1;
  int report_fd = -1;
};

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

class Scheduler {
 public:
  Scheduler(std::vector<Job> jobs, int workers, bool show_progress, bool quiet)
      : jobs_(std::move(jobs)), workers_(workers), show_progress_(show_progress), quiet_(quiet) {}

  // Returns the signal that interrupted the run, or 0.
  int run() {
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGCHLD);
    for (int s : kStopSignals)
      sigaddset(&waited, s);
    for (;;) {
      if (interrupt_ == 0) start_jobs();
      print_finished();
      if (running_ == 0 && (interrupt_ != 0 || next_ == jobs_.size())) break;
      siginfo_t info{};
      const int s = sigwaitinfo(&waited, &info);
      if (s == SIGCHLD) {
        reap();
      } else if (s > 0 && interrupt_ == 0) {
        interrupt_ = s;
        for (const Job& job : jobs_) {
          if (job.state == JobState::Running) kill(job.pid, SIGTERM);
        }
      }
    }
    return interrupt_;
  }

  bool all_ok() const {
    for (const Job& job : jobs_) {
      if (!job.ok) return false;
    }
    return true;
  }

 private:
  bool target_busy(const std::string& key) const {
    for (const Job& job : jobs_) {
      if (job.state == JobState::Running && job.key == key) return true;
    }
    return false;
  }

  void start_jobs() {
    while (running_ < workers_ && next_ < jobs_.size()) {
      Job& job = jobs_[next_];
      if (job.state == JobState::Waiting) {
        if (target_busy(job.key)) return;
        const int error = start(job);
        if (error != 0) {
          if (running_ > 0) return;  // tried again when a worker ends
          job.state = JobState::Done;
          job.messages = "picvane-convert: " + job.name +
                         ": cannot start a worker: " + std::strerror(error) + "\n";
        }
      }
      ++next_;
    }
  }

  // 0, or the errno of the pipe or fork that failed.
  int start(Job& job) {
    int fds[2];
    if (pipe(fds) != 0) return errno;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
      const int error = errno;
      close(fds[0]);
      close(fds[1]);
      return error;
    }
    if (pid == 0) {
      close(fds[0]);
      run_worker(job.name, fds[1], show_progress_, quiet_);
    }
    close(fds[1]);
    job.pid = pid;
    job.report_fd = fds[0];
    job.state = JobState::Running;
    ++running_;
    return 0;
  }

  void reap() {
    for (;;) {
      int status = 0;
      const pid_t pid = waitpid(-1, &status, WNOHANG);
      if (pid <= 0) return;
      for (Job& job : jobs_) {
        if (job.state != JobState::Running || job.pid != pid) continue;
        job.messages = read_all(job.report_fd);
        close(job.report_fd);
        job.state = JobState::Done;
        --running_;
        job.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (WIFSIGNALED(status) && interrupt_ == 0) {
          job.messages += "picvane-convert: " + job.name + ": worker ended by signal " +
                          std::to_string(WTERMSIG(status)) + "\n";
        }
      }
    }
  }

  // Results in the order of the list, so the output is the same for any
  // number of workers.
  void print_finished() {
    while (printed_ < jobs_.size() && jobs_[printed_].state == JobState::Done) {
      const Job& job = jobs_[printed_++];
      std::fputs(job.messages.c_str(), stderr);
      if (job.ok) std::printf("%s\n", jpeg_name_of(job.name).c_str());
    }
    std::fflush(stdout);
  }

  std::vector<Job> jobs_;
  int workers_;
  bool show_progress_;
  bool quiet_;
  size_t next_ = 0;
  size_t printed_ = 0;
  int running_ = 0;
  int interrupt_ = 0;
};

}  // namespace

bool is_batch_command(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--batch") return true;
    if (std::string_view(argv[i]) == "--") return false;
  }
  return false;
}

int run_batch(int argc, const char* const* argv) {
  const Parsed parsed = parse(argc, argv);
  if (!parsed.options) {
    std::fprintf(stderr, "picvane-convert: %s\n%s", parsed.error.c_str(), kUsage);
    return kExitUsage;
  }
  const BatchOptions& o = *parsed.options;
  if (o.help) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }

  Options& opt = options();
  opt.Quality = o.quality;
  opt.Optim = o.optimize ? 1 : 0;
  opt.use_tmpfile = o.temp_file ? 1 : 0;
  std::error_code ec;
  opt.TempPath = o.temp_dir.empty() ? std::filesystem::current_path(ec).string() : o.temp_dir;

  // The name list drops a file named twice, as the batch dialog's list does.
  batch().batch_redundant_ok = 0;
  for (const std::string& file : o.files)
    compress_add_name(file);
  std::vector<Job> jobs;
  while (batch().piclist) {
    Job job;
    job.name = pop_name();
    job.key = target_key(job.name);
    if (!is_convertible(job.name)) {
      job.state = JobState::Done;
      job.messages = "picvane-convert: " + job.name + ": not a GIF or Targa file name\n";
    }
    jobs.push_back(std::move(job));
  }

  const int workers = o.jobs > 0 ? o.jobs : cores();
  const bool show_progress = workers == 1 && !o.quiet && isatty(2) == 1;

  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGCHLD);
  for (int s : kStopSignals)
    sigaddset(&blocked, s);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  struct sigaction action {};
  action.sa_handler = child_ended;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCHLD, &action, nullptr);

  Scheduler scheduler(std::move(jobs), workers, show_progress, o.quiet);
  const int interrupt = scheduler.run();
  if (interrupt != 0) {
    std::fputs("picvane-convert: interrupted\n", stderr);
    std::fflush(nullptr);
    signal(interrupt, SIG_DFL);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, interrupt);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(interrupt);
    return 128 + interrupt;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return scheduler.all_ok() ? 0 : kExitFailed;
}

}  // namespace pv::cli
