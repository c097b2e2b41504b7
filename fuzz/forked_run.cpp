#include "fuzz/forked_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <sanitizer/lsan_interface.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

// The bounds of the inline coverage counters of this executable, as the linker names
// the section they live in.
extern "C" {
extern std::uint8_t __start___sancov_cntrs[] __attribute__((weak));
extern std::uint8_t __stop___sancov_cntrs[] __attribute__((weak));
}

namespace {

constexpr int leak_status = 86;

bool in_child = false;
bool check_leaks_in_child = true;
std::uint8_t* shared_counters = nullptr;  // the child's counters, seen by the parent

// The leak check costs a child about four times the run itself under the sanitizers.
// The first inputs (the seeds, a replayed input) are all checked, then one input in
// FUZZ_LEAK_CHECK_EVERY (default 8; 1 checks every input), so that the fuzzing finds
// more inputs in its time while every code path a leak could sit on is still checked
// again and again.
bool leak_check_due() {
  static const unsigned long every = [] {
    const char* text = std::getenv("FUZZ_LEAK_CHECK_EVERY");
    const long n = text != nullptr ? std::strtol(text, nullptr, 10) : 8;
    return n >= 1 ? static_cast<unsigned long>(n) : 1ul;
  }();
  static unsigned long inputs = 0;
  const unsigned long this_input = inputs++;
  return this_input < 256 || this_input % every == 0;
}

std::size_t counter_bytes() {
  if (__start___sancov_cntrs == nullptr || __stop___sancov_cntrs == nullptr) return 0;
  return static_cast<std::size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
}

std::string stderr_path() { return std::string(fuzz::scratch_directory()) + "/.child-stderr"; }

void copy_file_to_stderr(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    if (::write(2, buffer, static_cast<std::size_t>(n)) < 0) break;
  }
  ::close(fd);
}

long resident_mb(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return 0;
  long pages_total = 0, pages_resident = 0;
  const int got = std::fscanf(f, "%ld %ld", &pages_total, &pages_resident);
  std::fclose(f);
  return got == 2 ? pages_resident * (::sysconf(_SC_PAGESIZE) / 1024) / 1024 : 0;
}

// Processor seconds the child has used so far (user and system): unlike the time on
// the wall, it does not grow while other processes hold the machine's cores.
double processor_seconds(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return 0;
  char line[1024];
  const bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  const char* after_name = got ? std::strrchr(line, ')') : nullptr;  // the name may hold blanks
  unsigned long user = 0, system = 0;
  if (after_name == nullptr ||
      std::sscanf(after_name + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2) {
    return 0;
  }
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

[[noreturn]] void give_up(const char* why, pid_t pid) {
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  copy_file_to_stderr(stderr_path());
  std::fprintf(stderr, "==fuzz== the run of this input %s\n", why);
  std::abort();
}

}  // namespace

// The record layer ends every run through _Exit. In a child this is where the run's
// leaks are checked and its coverage is handed over; everywhere it ends the process as
// the C library's _Exit does.
extern "C" void _Exit(int status) noexcept {
  if (in_child) {
    if (check_leaks_in_child && __lsan_do_recoverable_leak_check() != 0) status = leak_status;
    const std::size_t n = counter_bytes();
    if (shared_counters != nullptr && n != 0) std::memcpy(shared_counters, __start___sancov_cntrs, n);
  }
  ::syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

namespace fuzz {

const char* scratch_directory() {
  static const std::string directory = [] {
    const char* base = std::getenv("TMPDIR");
    std::string name = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/rgm-fuzz-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return name;
  }();
  static const bool cleanup_registered = [] {
    std::atexit([] {
      empty_directory(directory.c_str());
      ::rmdir(directory.c_str());
    });
    return true;
  }();
  (void)cleanup_registered;
  return directory.c_str();
}

void empty_directory(const char* directory) {
  DIR* d = ::opendir(directory);
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

void run_forked(const std::function<void()>& body, const child_limits& limits) {
  const std::size_t n = counter_bytes();
  if (shared_counters == nullptr && n != 0) {
    void* block = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (block != MAP_FAILED) shared_counters = static_cast<std::uint8_t*>(block);
  }
  if (shared_counters != nullptr) std::memset(shared_counters, 0, n);
  const std::string err = stderr_path();
  check_leaks_in_child = leak_check_due();
  std::fflush(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) give_up("could not start: fork failed", 0);
  if (pid == 0) {
    in_child = true;
    if (n != 0) std::memset(__start___sancov_cntrs, 0, n);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null_fd >= 0) ::dup2(null_fd, 1);
    if (err_fd >= 0) ::dup2(err_fd, 2);
    body();
    _Exit(0);
  }

  int status = 0;
  for (int polls = 0;; ++polls) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) give_up("was lost: waitpid failed", 0);
    if (polls % 16 == 15) {
      if (processor_seconds(pid) > limits.seconds) give_up("took too long", pid);
      if (resident_mb(pid) > limits.rss_mb) give_up("used too much memory", pid);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(polls < 100 ? 20 : 1000));
  }

  if (shared_counters != nullptr) {
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned sum = __start___sancov_cntrs[i] + shared_counters[i];
      __start___sancov_cntrs[i] = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
    }
  }
  if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 255)) return;
  if (WIFEXITED(status) && WEXITSTATUS(status) == leak_status) give_up("leaked memory", 0);
  char why[64];
  if (WIFSIGNALED(status)) {
    std::snprintf(why, sizeof why, "ended by signal %d", WTERMSIG(status));
  } else {
    std::snprintf(why, sizeof why, "ended with status %d", WEXITSTATUS(status));
  }
  give_up(why, 0);
}

}  // namespace fuzz

// A fuzzed count can ask for a huge block: it must come back empty, as in a plain run,
// so that the run reports the failed allocation.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
