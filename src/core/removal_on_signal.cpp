#include "core/removal_on_signal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace pv {
namespace {

// A run holds a handful of temporary files and one output at a time.
constexpr int kSlots = 64;

// Each name is written whole before its pointer is published, and the
// pointer is taken back before the name is freed, so the handler only ever
// sees complete names.
std::atomic<char*> slots[kSlots];

static_assert(std::atomic<char*>::is_always_lock_free);

extern "C" void remove_and_end(int signal_number) {
  for (auto& slot : slots) {
    if (const char* name = slot.load()) unlink(name);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
}

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
    sigaddset(&held, signal_number);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int remove_on_signal(const char* path) {
  char* copy = strdup(path);
  if (copy == nullptr) return -1;
  for (int i = 0; i < kSlots; ++i) {
    char* expected = nullptr;
    if (slots[i].compare_exchange_strong(expected, copy)) return i;
  }
  std::free(copy);
  return -1;
}

void keep_on_signal(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  std::free(slots[slot].exchange(nullptr));
}

void install_signal_cleanup() {
  struct sigaction action {};
  action.sa_handler = remove_and_end;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&action.sa_mask, signal_number);
  }
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    sigaction(signal_number, nullptr, &old);
    // A signal the caller ignores (nohup) stays ignored.
    if (old.sa_handler != SIG_IGN) sigaction(signal_number, &action, nullptr);
  }
}

void fail_writes_past_size_limit() {
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace pv
