// Runs one command as a child process and reports what it cost as a whole process:
//
//   run_meter [-C DIR] [-o STDOUT_FILE] [-e STDERR_FILE] [-t SECONDS] -- COMMAND [ARGS...]
//
// prints one line "wall=<s> user=<s> sys=<s> maxrss_kb=<kB> status=<exit status>" on its own
// standard output. The wall time is taken with the monotonic clock around the start and
// the wait (microsecond resolution, process start included). The child is started with
// posix_spawn: on a virtual machine, fork's copy of this process took about 1 ms, which
// was most of a small run's time and none of its own. User, sys and peak resident set size
// come from the child's resource usage (the peak never below this program's own, about
// 2.5 MB, whose memory the child uses until it runs the command). A child killed by
// signal s reports status 128+s; one that cannot be started (DIR, a redirection, the
// command) reports status 127 and why on standard error.
// The child's standard input is /dev/null and it runs in a process group of its own. With -t,
// the group still running after SECONDS is killed and the line ends with " timeout=1"; an
// interrupt or termination of run_meter is passed on to the group.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

volatile sig_atomic_t child_pid = 0;
volatile sig_atomic_t timed_out = 0;

void on_alarm(int) {
  timed_out = 1;
  if (child_pid > 0) kill(-child_pid, SIGKILL);
}

void on_stop(int sig) {
  if (child_pid > 0) kill(-child_pid, sig);
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; }

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = nullptr;
  const char* out = nullptr;
  const char* err = nullptr;
  unsigned timeout = 0;
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    }
    if (i + 1 >= argc) break;
    if (std::strcmp(argv[i], "-C") == 0) {
      dir = argv[++i];
    } else if (std::strcmp(argv[i], "-o") == 0) {
      out = argv[++i];
    } else if (std::strcmp(argv[i], "-e") == 0) {
      err = argv[++i];
    } else if (std::strcmp(argv[i], "-t") == 0) {
      timeout = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      break;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr,
                 "usage: run_meter [-C DIR] [-o STDOUT] [-e STDERR] [-t SECONDS] -- COMMAND [ARGS...]\n");
    return 2;
  }

  // The child: a process group of its own, standard input from /dev/null, the outputs
  // redirected, in DIR; signals this program handles are the default there.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (dir) posix_spawn_file_actions_addchdir_np(&actions, dir);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out) posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (err) posix_spawn_file_actions_addopen(&actions, 2, err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGALRM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

  const double start = now();
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[i], &actions, &attributes, argv + i, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    // As a child that could not start: entering DIR, a redirection or the program failed.
    std::fprintf(stderr, "run_meter: cannot run %s%s%s: %s\n", argv[i], dir ? " in " : "", dir ? dir : "",
                 std::strerror(failed));
    std::printf("wall=%.6f user=0.000000 sys=0.000000 maxrss_kb=0 status=127\n", now() - start);
    return 0;
  }
  child_pid = pid;
  {
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
  }
  if (timeout > 0) {
    struct sigaction sa {};
    sa.sa_handler = on_alarm;
    sigaction(SIGALRM, &sa, nullptr);
    alarm(timeout);
  }
  int wstatus = 0;
  rusage usage{};
  while (wait4(pid, &wstatus, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "run_meter: wait failed: %s\n", std::strerror(errno));
      return 2;
    }
  }
  const double wall = now() - start;
  alarm(0);
  int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus)
               : WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus)
                                      : 255;
  std::printf("wall=%.6f user=%.6f sys=%.6f maxrss_kb=%ld status=%d%s\n", wall,
              seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss, status,
              timed_out ? " timeout=1" : "");
  return 0;
}
