#pragma once
// Runs a list of jobs in worker processes, a few at a time, and hands their
// ends back in list order, so that what a run prints is the same for any
// number of workers. Two jobs of one key (two sources of one target) never
// run at once: a job whose key is busy waits, and the jobs after it with it.
// The list is asked for its next job only when one is due, so it may be read
// as the run goes; a list that waits for more gives way to the signals the
// pool waits for, so ended jobs come back and an interrupt stops the run
// meanwhile. SIGINT, SIGTERM and SIGHUP stop the run: every running
// worker is sent SIGTERM (worker_stop_requested() turns true in it), no new
// one starts, and once all have ended the program ends by the signal.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "batch/batch_convert.h"

namespace pv::cli {

inline constexpr int kMaxWorkers = 256;

// What the list gives when asked for a job.
enum class Supply {
  Job,
  Later,  // none yet; only while pool_signal_pending() is true
  End,
};

struct PoolJob {
  std::string name;
  std::string key;                    // jobs of one non-empty key run one at a time, in list order
  std::optional<BatchTarget> target;  // what the name converts to, decided once
};

enum class JobEndKind {
  Exited,      // the worker's exit status is `value`
  Signaled,    // the worker ended by signal `value`
  NotStarted,  // no worker could be made; `value` is the errno of pipe or fork
  Settled,     // ended in the parent by settle(); `value` is what it set
};

struct JobEnd {
  JobEndKind kind = JobEndKind::Settled;
  int value = 0;
  std::string reply;         // what the worker handed back
  int64_t milliseconds = 0;  // from the worker's start to its end
  bool interrupted = false;  // it ended after a stop signal had arrived
  pid_t worker = 0;          // the worker's process id, once one ran it
};

// What the pool runs; the pool calls every member but run() in the parent.
class PoolWork {
 public:
  virtual ~PoolWork() = default;
  // The next job of the list, in `job`.
  virtual Supply next(PoolJob& job) = 0;
  // When `job` is due and every earlier job of its key has ended: true, with
  // `end.value` (and the reply) set, ends it here without a worker.
  virtual bool settle(const PoolJob& job, JobEnd& end) = 0;
  // In the worker process: does the job, puts what the parent should learn
  // in `reply` and returns the worker's exit status.
  virtual int run(const PoolJob& job, std::string& reply) = 0;
  // Each job once it has ended, in list order.
  virtual void finished(const PoolJob& job, const JobEnd& end) = 0;
  // After a stop signal, once every worker has ended, just before the
  // program ends by that signal.
  virtual void interrupted() = 0;
};

// Runs every job of `work`, up to `workers` (1 to kMaxWorkers) at a time.
void run_pool(PoolWork& work, int workers);

// The number of cores this process may run on, at most kMaxWorkers.
int available_cores();

// In a worker process: whether a stop signal has arrived.
bool worker_stop_requested();

// In the parent while the pool runs: whether a signal waits for the pool
// (a worker ended, or a stop signal), for a wait for more of the list to
// give way to.
bool pool_signal_pending();

}  // namespace pv::cli
