// Runs one command as a child process and reports what it cost as a whole process:
//
//   run_meter [-C DIR] [-o STDOUT_FILE] [-e STDERR_FILE] [-t SECONDS] -- COMMAND [ARGS...]
//
// prints one line "wall=<s> user=<s> sys=<s> maxrss_kb=<kB> status=<exit status>" on its own
// standard output. The wall time is taken with the monotonic clock around fork and wait
// (microsecond resolution, process start included); user, sys and peak resident set size
// come from the child's resource usage. A child killed by signal s reports status 128+s.
// The child's standard input is /dev/null and it runs in a process group of its own. With -t,
// the group still running after SECONDS is killed and the line ends with " timeout=1"; an
// interrupt or termination of run_meter is passed on to the group.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

void redirect(const char* path, int fd) {
  if (!path) return;
  int f = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (f < 0 || dup2(f, fd) < 0) {
    std::fprintf(stderr, "run_meter: cannot redirect to %s: %s\n", path, std::strerror(errno));
    _exit(127);
  }
  close(f);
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

  const double start = now();
  pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "run_meter: fork failed: %s\n", std::strerror(errno));
    return 2;
  }
  if (pid == 0) {
    setpgid(0, 0);
    if (dir && chdir(dir) != 0) {
      std::fprintf(stderr, "run_meter: cannot enter %s: %s\n", dir, std::strerror(errno));
      _exit(127);
    }
    int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) {
      dup2(null_in, 0);
      close(null_in);
    }
    redirect(out, 1);
    redirect(err, 2);
    execvp(argv[i], argv + i);
    std::fprintf(stderr, "run_meter: cannot run %s: %s\n", argv[i], std::strerror(errno));
    _exit(127);
  }
  setpgid(pid, pid);  // also here, so the group exists before any signal is passed on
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
