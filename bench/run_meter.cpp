// Runs one command as a child process and reports what it cost as a whole process:
//
//   run_meter [-C DIR] [-o STDOUT_FILE] [-e STDERR_FILE] -- COMMAND [ARGS...]
//
// prints one line "wall=<s> user=<s> sys=<s> maxrss_kb=<kB> status=<exit status>" on its own
// standard output. The wall time is taken with the monotonic clock around fork and wait
// (microsecond resolution, process start included); user, sys and peak resident set size
// come from the child's resource usage. A child killed by signal s reports status 128+s.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; }

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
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
    } else {
      break;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: run_meter [-C DIR] [-o STDOUT] [-e STDERR] -- COMMAND [ARGS...]\n");
    return 2;
  }

  const double start = now();
  pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "run_meter: fork failed: %s\n", std::strerror(errno));
    return 2;
  }
  if (pid == 0) {
    if (dir && chdir(dir) != 0) {
      std::fprintf(stderr, "run_meter: cannot enter %s: %s\n", dir, std::strerror(errno));
      _exit(127);
    }
    redirect(out, 1);
    redirect(err, 2);
    execvp(argv[i], argv + i);
    std::fprintf(stderr, "run_meter: cannot run %s: %s\n", argv[i], std::strerror(errno));
    _exit(127);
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
  int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus)
               : WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus)
                                      : 255;
  std::printf("wall=%.6f user=%.6f sys=%.6f maxrss_kb=%ld status=%d\n", wall,
              seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss, status);
  return 0;
}
