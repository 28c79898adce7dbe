/*
 * Runs jobs in forked worker processes, no more than a set number at once, and hands results back
 * in the order the jobs were supplied. run_pool blocks SIGCHLD and the stop signals so they queue,
 * and Pool::run takes them with sigwaitinfo. Each SIGCHLD leads to reap, which collects exited
 * workers and their piped replies. A window of entries holds each job from its supply until
 * finished is called for it. A stop signal terminates the running workers, and run_pool then ends
 * the process by that same signal.
 */
#include "cli/worker_pool.h"

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <vector>

namespace pv::cli {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

using Clock = std::chrono::steady_clock;

// Set in a worker by its stop-signal handler and read through worker_stop_requested.
volatile sig_atomic_t stop_requested = 0;

void request_stop(int) {
  stop_requested = 1;
}

// The parent takes its signals with sigwaitinfo; a handler keeps SIGCHLD
// from being discarded where its default would ignore it.
void child_ended(int) {}

void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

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

[[noreturn]] void run_worker(PoolWork& work, const PoolJob& job, int reply_fd) {
  struct sigaction action {};
  action.sa_handler = request_stop;
  sigemptyset(&action.sa_mask);
  for (int s : kStopSignals)
    sigaction(s, &action, nullptr);
  // The worker restores the default SIGCHLD and clears the signal mask inherited from the parent,
  // where these signals were blocked, so its own stop handlers can run.
  signal(SIGCHLD, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  std::string reply;
  const int status = work.run(job, reply);
  write_all(reply_fd, reply);
  close(reply_fd);
  // _exit skips atexit handlers and the stdio buffers copied from the parent at fork.
  _exit(status);
}

enum class JobState { Waiting, Running, Done };

struct Entry {
  PoolJob job;
  JobState state = JobState::Waiting;
  JobEnd end;
  pid_t pid = -1;
  int reply_fd = -1;
  Clock::time_point started;
};

class Pool {
 public:
  Pool(PoolWork& work, int workers) : work_(work), workers_(workers) {}

  // Returns the signal that stopped the run, or 0.
  int run() {
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGCHLD);
    for (int s : kStopSignals)
      sigaddset(&waited, s);
    for (;;) {
      // Ended jobs come back before the list is asked for more, which may
      // wait.
      hand_back_ended();
      // After a stop signal no new job starts; the running ones are only waited for.
      if (interrupt_ == 0) start_due_jobs();
      hand_back_ended();
      // A stop signal that came before the end is taken as one.
      if (running_.empty() && (interrupt_ != 0 || (all_started() && !pool_signal_pending()))) {
        break;
      }
      siginfo_t info{};
      const int s = sigwaitinfo(&waited, &info);
      if (s == SIGCHLD) {
        reap();
      } else if (s > 0 && interrupt_ == 0) {
        interrupt_ = s;
        for (const Entry* entry : running_)
          kill(entry->pid, SIGTERM);
      }
    }
    return interrupt_;
  }

 private:
  bool all_started() const { return list_ended_ && next_ == window_.size(); }

  bool key_busy(const std::string& key) const {
    if (key.empty()) return false;
    return std::any_of(running_.begin(), running_.end(),
                       [&](const Entry* entry) { return entry->job.key == key; });
  }

  // Starts jobs in list order while workers are free; a job whose key is
  // busy holds back the ones after it.
  void start_due_jobs() {
    while (static_cast<int>(running_.size()) < workers_) {
      if (next_ == window_.size()) {
        if (list_ended_) return;
        Entry entry;
        const Supply supply = work_.next(entry.job);
        // A supply other than Job or End leaves the list open, so a later pass asks again.
        if (supply != Supply::Job) {
          list_ended_ = supply == Supply::End;
          return;
        }
        window_.push_back(std::move(entry));
      }
      Entry& entry = window_[next_];
      if (key_busy(entry.job.key)) return;
      // settle may finish a job without a worker; its end is then handed back like any other.
      if (work_.settle(entry.job, entry.end)) {
        entry.end.kind = JobEndKind::Settled;
        entry.state = JobState::Done;
        ++next_;
        hand_back_ended();
        // A long run of jobs settled here must not keep the signals waiting.
        if (pool_signal_pending()) return;
        continue;
      }
      const int error = start(entry);
      // With no worker running, nothing would end to trigger a retry, so the job is given up with
      // the errno as its value.
      if (error != 0) {
        if (!running_.empty()) return;  // tried again when a worker ends
        entry.end.kind = JobEndKind::NotStarted;
        entry.end.value = error;
        entry.state = JobState::Done;
      }
      ++next_;
    }
  }

  // 0, or the errno of the pipe or fork that failed.
  int start(Entry& entry) {
    int fds[2];
    if (pipe(fds) != 0) return errno;
    // Flushing before fork keeps output buffered in the parent from being written a second time by
    // the child.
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
      run_worker(work_, entry.job, fds[1]);
    }
    close(fds[1]);
    entry.pid = pid;
    entry.reply_fd = fds[0];
    entry.state = JobState::Running;
    entry.started = Clock::now();
    running_.push_back(&entry);
    return 0;
  }

  void reap() {
    for (;;) {
      int status = 0;
      // SIGCHLD signals may merge while pending, so each wakeup collects every exited child
      // without waiting.
      const pid_t pid = waitpid(-1, &status, WNOHANG);
      if (pid <= 0) return;
      const auto found = std::find_if(running_.begin(), running_.end(),
                                      [&](const Entry* entry) { return entry->pid == pid; });
      if (found == running_.end()) continue;
      Entry& entry = **found;
      running_.erase(found);
      // The worker has exited, so this read runs to the end of the pipe.
      entry.end.reply = read_all(entry.reply_fd);
      close(entry.reply_fd);
      entry.end.milliseconds =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - entry.started)
              .count();
      entry.end.interrupted = interrupt_ != 0;
      entry.end.worker = pid;
      if (WIFSIGNALED(status)) {
        entry.end.kind = JobEndKind::Signaled;
        entry.end.value = WTERMSIG(status);
      } else {
        entry.end.kind = JobEndKind::Exited;
        entry.end.value = WEXITSTATUS(status);
      }
      entry.state = JobState::Done;
    }
  }

  void hand_back_ended() {
    // Only the front of the window is handed back, so a done job behind a running one waits and
    // finished sees list order; next_ > 0 keeps unstarted entries out.
    while (next_ > 0 && window_.front().state == JobState::Done) {
      work_.finished(window_.front().job, window_.front().end);
      window_.pop_front();
      --next_;
    }
  }

  PoolWork& work_;
  int workers_;
  // The jobs from the first one not yet handed back; the deque keeps the
  // running ones in place as it grows and shrinks at its ends.
  std::deque<Entry> window_;
  size_t next_ = 0;  // in window_: the next job to start
  bool list_ended_ = false;
  std::vector<Entry*> running_;
  int interrupt_ = 0;
};

}  // namespace

void run_pool(PoolWork& work, int workers) {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGCHLD);
  for (int s : kStopSignals)
    sigaddset(&blocked, s);
  sigset_t previous;
  // The signals are blocked before the SIGCHLD handler is installed, so each one stays pending for
  // sigwaitinfo.
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  struct sigaction action {};
  action.sa_handler = child_ended;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCHLD, &action, nullptr);

  // For example, a request for 0 workers becomes 1.
  Pool pool(work, std::clamp(workers, 1, kMaxWorkers));
  const int interrupt = pool.run();
  if (interrupt == 0) {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return;
  }
  work.interrupted();
  std::fflush(nullptr);
  // Restoring the default action, unblocking the signal and raising it ends the process by that
  // signal; exiting with 128 plus the signal happens only if raise returns.
  signal(interrupt, SIG_DFL);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, interrupt);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(interrupt);
  std::exit(128 + interrupt);
}

int available_cores() {
  cpu_set_t set;
  const long count =
      sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : sysconf(_SC_NPROCESSORS_ONLN);
  return static_cast<int>(std::clamp(count, 1L, long{kMaxWorkers}));
}

bool worker_stop_requested() {
  return stop_requested != 0;
}

bool pool_signal_pending() {
  sigset_t pending;
  // Blocked signals that have arrived show as pending; a failing sigpending counts as none.
  if (sigpending(&pending) != 0) return false;
  return sigismember(&pending, SIGCHLD) == 1 ||
         std::any_of(std::begin(kStopSignals), std::end(kStopSignals),
                     [&](int s) { return sigismember(&pending, s) == 1; });
}

}  // namespace pv::cli
