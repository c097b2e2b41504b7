// POSIX implementation of the process part of the host seam.
#include "record_io/host/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <new>

namespace record_io::platform {

namespace {

volatile std::sig_atomic_t stop_requested = 0;

struct named_signal {
  int number;
  const char* name;
};
constexpr named_signal stop_signals[] = {
    {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},     {SIGHUP, "SIGHUP"},       {SIGQUIT, "SIGQUIT"},
    {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"},   {SIGALRM, "SIGALRM"},     {SIGXCPU, "SIGXCPU"},
    {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},
};

extern "C" void note_stop(int signal) {
  if (stop_requested == 0) stop_requested = signal;
}

}  // namespace

void use_ieee_arithmetic() {
  std::fesetround(FE_TONEAREST);
  std::fenv_t masked;
  std::feholdexcept(&masked);  // clears the flags and masks every exception
}

void guard_standard_descriptors() {
  for (int d = 0; d <= 2; ++d) {
    if (::fcntl(d, F_GETFD) != -1 || errno != EBADF) continue;
    const int taken = ::open("/dev/null", O_RDONLY);
    if (taken < 0) return;  // nothing to take them with: the lowest free stay free
    if (taken != d) {
      (void)::dup2(taken, d);
      (void)::close(taken);
    }
  }
}

void catch_stop_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = note_stop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocked read returns, and the run sees the stop
  for (const named_signal& s : stop_signals) {
    // A signal the process was started with ignored stays ignored: nohup's SIGHUP, a
    // background job's SIGINT and SIGQUIT.
    struct sigaction current {};
    if (::sigaction(s.number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    (void)::sigaction(s.number, &action, nullptr);
  }
}

int stop_signal() { return stop_requested; }

const char* signal_name(int signal) {
  for (const named_signal& s : stop_signals) {
    if (s.number == signal) return s.name;
  }
  return "signal";
}

bool wait_until_readable(int handle) {
  sigset_t held, before;
  sigemptyset(&held);
  for (const named_signal& s : stop_signals) sigaddset(&held, s.number);
  (void)::pthread_sigmask(SIG_BLOCK, &held, &before);
  if (stop_requested == 0) {
    pollfd ready{handle, POLLIN, 0};
    (void)::ppoll(&ready, 1, nullptr, &before);  // a stop signal ends it with EINTR
  }
  (void)::pthread_sigmask(SIG_SETMASK, &before, nullptr);  // a signal held runs its handler here
  return stop_requested == 0;
}

memory_handler on_memory_refused(memory_handler handler) { return std::set_new_handler(handler); }

double monotonic_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void end_abnormally() { std::abort(); }

}  // namespace record_io::platform
