#pragma once
// Runs a piece of a test in a child process that a hang or a runaway
// allocation cannot outlast: the child is killed once its time is up, and
// its address space may grow only by a fixed amount. A healthy run stays
// far inside both limits; they are ceilings, not timings.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define PV_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PV_TEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace pv::test {

struct Bounds {
  unsigned seconds;
  int64_t megabytes;  // growth of the address space; not enforced under
                      // AddressSanitizer, which reserves terabytes of it
};

// "" when `work` returned true within the bounds, else what happened.
inline std::string run_bounded(const std::function<bool()>& work, Bounds bounds) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
#ifndef PV_TEST_ADDRESS_SANITIZER
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const auto limit =
        static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + bounds.megabytes * 1024 * 1024);
    const rlimit address_space{limit, limit};
    setrlimit(RLIMIT_AS, &address_space);
#endif
    signal(SIGALRM, SIG_DFL);
    alarm(bounds.seconds);
    bool ok = false;
    try {
      ok = work();
    } catch (...) {
      ok = false;
    }
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return "lost the child";
  }
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
    return "still running after " + std::to_string(bounds.seconds) + " s";
  }
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) return "failed (or ran out of its memory)";
  return "";
}

}  // namespace pv::test
