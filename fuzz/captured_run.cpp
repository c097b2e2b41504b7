/*
 * Runs a callable with standard output and error pointed at two reusable in-memory files, then
 * hands back its status and both captured byte strings for comparison. The memory files and the
 * copy of the real standard error are made once per process and shared by every later run. Helpers
 * here also provide a per-process scratch directory removed at exit, whole-file reading and
 * writing, and a verdict that prints where two strings first differ and aborts.
 */
#include "fuzz/captured_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#if defined(__has_include)
#if __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define RGM_SANITIZER_REPORT_FD 1
#endif
#endif

namespace fuzz {

namespace {

// An in-memory file standing in for a standard descriptor.
class memory_file {
 public:
  // Failure aborts, since nothing could be captured without the file.
  explicit memory_file(const char* name) : fd_(::memfd_create(name, MFD_CLOEXEC)) {
    if (fd_ < 0) {
      std::perror("memfd_create");
      std::abort();
    }
  }
  void empty() const {
    // After dup2 the redirected descriptor shares this file's offset, so rewinding is what makes
    // the next run write from byte 0.
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) std::abort();
  }
  std::string bytes() const {
    std::string all;
    char chunk[4096];
    for (off_t at = 0;;) {
      // pread takes an explicit offset, so reading leaves the shared offset untouched.
      const ssize_t n = ::pread(fd_, chunk, sizeof chunk, at);
      if (n <= 0) break;
      all.append(chunk, static_cast<std::size_t>(n));
      at += n;
    }
    return all;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

// A sanitizer report during a run goes to the real standard error, not into the
// captured one: it must reach the log.
void keep_reports_on_the_real_standard_error() {
#ifdef RGM_SANITIZER_REPORT_FD
  // Taken before any redirection, so this is a copy of the original standard error at descriptor 3
  // or above.
  static const int real_stderr = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(real_stderr)));
#endif
}

captured_run run_captured(const std::function<int()>& body) {
  static const memory_file out("rgm-stdout"), err("rgm-stderr");
  // Must happen before the dup2 below, or the saved copy would be the memory file.
  static const bool reports_kept = (keep_reports_on_the_real_standard_error(), true);
  (void)reports_kept;
  out.empty();
  err.empty();
  // Pending stdio output goes out before the swap, so it does not land in the capture.
  std::fflush(nullptr);
  const int saved_out = ::dup(1), saved_err = ::dup(2);
  if (saved_out < 0 || saved_err < 0 || ::dup2(out.fd(), 1) < 0 || ::dup2(err.fd(), 2) < 0) std::abort();
  captured_run r;
  r.status = body();
  ::dup2(saved_out, 1);
  ::dup2(saved_err, 2);
  ::close(saved_out);
  ::close(saved_err);
  r.out = out.bytes();
  r.err = err.bytes();
  return r;
}

const char* scratch_directory() {
  static const std::string directory = [] {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /dev/shm when writable, else /tmp.
    if (base == nullptr || *base == '\0') base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string name = std::string(base) + "/rgm-fuzz-XXXXXX";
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

std::string read_whole_file(const std::string& path) {
  std::string all;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return all;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) all.append(chunk, n);
  std::fclose(f);
  return all;
}

void write_whole_file(const std::string& path, const void* bytes, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // A size of 0 skips fwrite and leaves an empty file.
  if (f == nullptr || (size > 0 && std::fwrite(bytes, 1, size, f) != size) || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

void disagreement(const char* what, const std::string& first, const std::string& second) {
  std::size_t at = 0;
  while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
  std::fprintf(stderr, "oracle: %s differ at byte %zu (%zu and %zu bytes)\n", what, at, first.size(), second.size());
  // Shows at most 120 bytes from the first difference; `at` equal to the size gives an empty
  // string.
  const auto show = [at](const std::string& s) { return s.substr(at, 120); };
  std::fprintf(stderr, "  first:  \"%s\"\n  second: \"%s\"\n", show(first).c_str(), show(second).c_str());
  std::abort();
}

}  // namespace fuzz
