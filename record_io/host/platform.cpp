// POSIX implementation of the host seam.
#include "record_io/host/platform.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "record_io/host/fault_hooks.h"
#include "record_io/host/process.h"

namespace record_io::platform {

namespace {

// A stop signal ends a blocked transfer; any other interruption is retried.
bool retry_interrupted() { return errno == EINTR && stop_signal() == 0; }

}  // namespace

bool probe_existing(const char* path, int* error) {
  // A FIFO is never opened to be probed: a reader that comes and goes would release a
  // writer waiting in its open, which would then find no reader at its first write.
  if (is_fifo(path)) return true;
  int h = -1;
  if (int refused = hooks::read_refusal(path)) {
    errno = refused;
  } else {
    h = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  if (h < 0) {
    if (error != nullptr) *error = errno;
    return false;
  }
  ::close(h);
  return true;
}

open_result open_read_write(const char* path, bool exists) {
  open_result result;
  if (exists && is_fifo(path)) {
    result.handle = ::open(path, O_RDONLY | O_CLOEXEC);
    result.read_only = result.fifo = result.handle >= 0;
    if (result.handle < 0) result.error = errno;
    return result;
  }
  const int unreadable = hooks::read_refusal(path);
  if (int refused = unreadable != 0 ? unreadable : hooks::open_refusal(path)) {
    errno = refused;
  } else {
    result.handle = ::open(path, O_RDWR | O_CLOEXEC | (exists ? 0 : O_CREAT), 0666);
  }
  if (result.handle < 0 && exists && unreadable == 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // A file that may be read but not written is still an input.
    result.write_error = errno;
    result.handle = ::open(path, O_RDONLY | O_CLOEXEC);
    result.read_only = result.handle >= 0;
  }
  if (result.handle < 0) {
    result.error = errno;
    result.handle = invalid_handle;
  }
  return result;
}

open_result open_write_only(const char* path) {
  open_result result;
  result.handle = ::open(path, O_WRONLY | O_CLOEXEC);
  if (result.handle < 0) {
    result.error = errno;
    result.handle = invalid_handle;
  }
  return result;
}

int hold_exclusive(file_handle h) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end, however far the file grows
  if (::fcntl(h, F_OFD_SETLK, &whole) == 0) return 0;
  if (errno == EAGAIN || errno == EACCES) return ETXTBSY;
  return 0;  // locks not offered here (ENOLCK, EINVAL, EOPNOTSUPP): the file is written unheld
}

bool is_character_device(file_handle h) {
  struct stat st;
  return ::fstat(h, &st) == 0 && S_ISCHR(st.st_mode);
}

bool is_regular_file(file_handle h) {
  struct stat st;
  return ::fstat(h, &st) == 0 && S_ISREG(st.st_mode);
}

bool same_file(const char* a, const char* b) {
  file_identity ia, ib;
  return identify_file(a, ia) && identify_file(b, ib) && ia == ib;
}

bool identify_file(const char* path, file_identity& identity) {
  struct stat st;
  if (::stat(path, &st) != 0) return false;
  identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

bool remove_unheld_file(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int h = ::open(path, O_RDWR | O_CLOEXEC);
  if (h < 0) return false;
  const bool removed = hold_exclusive(h) == 0 && ::unlink(path) == 0;
  ::close(h);
  return removed;
}

bool is_fifo(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISFIFO(st.st_mode);
}

int file_size(file_handle h, std::uint64_t& size) {
  struct stat st;
  if (::fstat(h, &st) != 0) return errno;
  size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

int cut_file(file_handle h, std::uint64_t size) {
  if (::ftruncate(h, static_cast<off_t>(size)) != 0) return errno;
  return 0;
}

int make_directories(const std::string& path, std::string& refused_at) {
  // Each part of the path from the first, "a", "a/b", ... "a/b/c", as mkdir -p goes.
  std::size_t end = path.find_first_not_of('/');
  while (end != std::string::npos) {
    end = path.find('/', end);
    const std::string part = path.substr(0, end);
    refused_at = part;
    struct stat st;
    if (::stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    } else if (errno != ENOENT) {
      return errno;
    } else if (int refused = hooks::open_refusal(part.c_str())) {
      return refused;
    } else if (::mkdir(part.c_str(), 0777) != 0) {
      // Made meanwhile by another process: as good, when it is a directory.
      if (errno != EEXIST) return errno;
      if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ENOTDIR;
    }
    if (end != std::string::npos) end = path.find_first_not_of('/', end);
  }
  refused_at.clear();
  return 0;
}

int directory_refusal(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (int refused = hooks::open_refusal(path)) return refused;
  return ::faccessat(AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int read_bytes(file_handle h, void* into, std::size_t capacity, std::size_t& got) {
  for (;;) {
    // A pipe, a FIFO or a terminal may hold nothing yet: the read must not begin to wait
    // once a stop signal has come.
    if (!wait_until_readable(h)) return EINTR;
    ssize_t n = ::read(h, into, capacity);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (!retry_interrupted()) return errno;
  }
}

int read_bytes_at(file_handle h, void* into, std::size_t capacity, std::uint64_t offset, std::size_t& got) {
  got = 0;
  char* p = static_cast<char*>(into);
  while (got < capacity) {
    ssize_t n = ::pread(h, p + got, capacity - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (retry_interrupted()) continue;
      return errno;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

int write_bytes(file_handle h, const void* from, std::size_t count, std::size_t* written) {
  const char* p = static_cast<const char*>(from);
  if (written != nullptr) *written = 0;
  int injected = 0;
  count = hooks::write_room(h, count, injected);
  while (count > 0) {
    ssize_t n = ::write(h, p, count);
    if (n < 0) {
      if (retry_interrupted()) continue;
      return errno;
    }
    hooks::count_written(h, static_cast<std::size_t>(n));
    if (written != nullptr) *written += static_cast<std::size_t>(n);
    p += n;
    count -= static_cast<std::size_t>(n);
  }
  return injected;
}

int write_bytes_at(file_handle h, const void* from, std::size_t count, std::uint64_t offset) {
  const char* p = static_cast<const char*>(from);
  int injected = 0;
  count = hooks::write_room(h, count, injected);
  while (count > 0) {
    ssize_t n = ::pwrite(h, p, count, static_cast<off_t>(offset));
    if (n < 0) {
      if (retry_interrupted()) continue;
      return errno;
    }
    hooks::count_written(h, static_cast<std::size_t>(n));
    p += n;
    offset += static_cast<std::uint64_t>(n);
    count -= static_cast<std::size_t>(n);
  }
  return injected;
}

int close_file(file_handle h) { return ::close(h) == 0 ? 0 : errno; }

file_handle standard_output() { return STDOUT_FILENO; }
file_handle standard_error() { return STDERR_FILENO; }

bool is_terminal(file_handle h) { return ::isatty(h) == 1; }

bool environment_value(const char* name, std::string& value) {
  const char* v = std::getenv(name);
  if (v == nullptr) return false;
  value = v;
  return true;
}

unsigned usable_cores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

void* allocate(std::size_t bytes) {
  if (hooks::allocation_refused()) return nullptr;
  constexpr std::size_t huge_page = std::size_t{2} << 20;
  if (bytes < huge_page) return std::malloc(bytes == 0 ? 1 : bytes);
  // A buffer of 2 MiB and more (a window, the gathered bands of a record) in whole huge
  // pages: touching one of them costs a fault a huge page instead of one every 4 KiB,
  // which is most of what a fresh buffer costs where faults are dear (a virtual machine).
  const std::size_t whole = (bytes + huge_page - 1) / huge_page * huge_page;
  if (whole < bytes) return nullptr;
  void* block = nullptr;
  if (::posix_memalign(&block, huge_page, whole) != 0) return nullptr;
  (void)::madvise(block, whole, MADV_HUGEPAGE);
  return block;
}

void* allocate_touched(std::size_t bytes) {
  constexpr std::size_t huge_page = std::size_t{2} << 20;
  constexpr std::size_t least = std::size_t{512} << 10;
  return allocate(bytes < least ? bytes : std::max(bytes, huge_page));
}

void release(void* block) { std::free(block); }

void* allocate_large(std::size_t bytes) {
  if (bytes < (std::size_t{4} << 20)) {
    // A small block may be one given back before, holding its old values.
    void* block = allocate(bytes);
    if (block != nullptr) std::memset(block, 0, bytes);
    return block;
  }
  if (hooks::allocation_refused()) return nullptr;
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;  // fresh anonymous pages: every byte 0
  (void)::madvise(block, bytes, MADV_HUGEPAGE);
  return block;
}

void release_large(void* block, std::size_t bytes) {
  if (block == nullptr) return;
  if (bytes < (std::size_t{4} << 20)) {
    release(block);
  } else {
    ::munmap(block, bytes);
  }
}

int make_pages_present(void* block, std::size_t bytes) {
  if (int refused = hooks::page_population_refusal()) return refused;
#ifdef MADV_POPULATE_WRITE
  return ::madvise(block, bytes, MADV_POPULATE_WRITE) == 0 ? 0 : errno;
#else
  (void)block;
  (void)bytes;
  return EINVAL;
#endif
}

const char* known_system_text(std::int32_t code) {
  switch (code) {
    case 3: return "The system cannot find the path specified.";
    case 5: return "Access Denied.";
    case 32: return "The process cannot access the file because it is being used by another process.";
    case 39: return "The disk is full.";
    case 112: return "There is not enough space on the disk.";
    case 223: return "The file size exceeds the limit allowed and cannot be saved.";
    default: return "";
  }
}

const char* reason_text(int error) {
  switch (error) {
    case EISDIR: return "is a directory, not a file";
    case ETXTBSY: return "held by another process";
    default: return std::strerror(error);
  }
}

system_message system_text(int error) {
  std::int32_t code;
  switch (error) {
    case ENOENT:
    case ENOTDIR: code = 3; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: code = 5; break;
    case ETXTBSY: code = 32; break;
    case EDQUOT: code = 39; break;
    case ENOSPC: code = 112; break;
    case EFBIG: code = 223; break;
    default: return {error, std::strerror(error)};
  }
  return {code, known_system_text(code)};
}

}  // namespace record_io::platform
