// POSIX (Linux) implementation of the unnamed file filled through memory.
#include "record_io/host/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "record_io/host/fault_hooks.h"

namespace record_io::platform {

namespace {

// True when the file has no extended attribute that a new file would lack: an ACL or a
// user's own. The security label a new file gets from the system's policy is no loss.
bool only_security_attributes(file_handle h) {
  char names[4096];
  const ssize_t size = ::flistxattr(h, names, sizeof names);
  if (size < 0) return errno == ENOTSUP || errno == EOPNOTSUPP;
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    if (std::strncmp(names + at, "security.", 9) != 0) return false;
  }
  return true;
}

// True for a file system that keeps the space fallocate takes for the file's own
// blocks, so that a store into the mapping never needs a block the disk may lack: ext4,
// XFS (a new unnamed file shares no block) and tmpfs. A copy-on-write file system
// (btrfs, ZFS) may take a new block at the store, and a page it could not place would
// end the process with SIGBUS.
bool space_kept_when_taken(file_handle h) {
  struct statfs fs;
  if (::fstatfs(h, &fs) != 0) return false;
  constexpr unsigned long ext4 = 0xEF53, xfs = 0x58465342, tmpfs = 0x01021994;
  const unsigned long type = static_cast<unsigned long>(fs.f_type);
  return type == ext4 || type == xfs || type == tmpfs;
}

}  // namespace

int make_mapped_file(const char* directory, std::uint64_t length, mapped_file& file) {
  file = {};
  if (int refused = hooks::mapped_file_refusal()) return refused;
  if (length == 0 || length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
      length > std::numeric_limits<std::size_t>::max()) {
    return EINVAL;
  }
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return errno;
  if (limit.rlim_cur != RLIM_INFINITY && length > limit.rlim_cur) return EFBIG;

  const int h = ::open(directory[0] == '\0' ? "." : directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (h < 0) return errno;
  const off_t bytes = static_cast<off_t>(length);
  int err = 0;
  if (!space_kept_when_taken(h)) {
    err = EOPNOTSUPP;
  } else if (::fallocate(h, 0, 0, bytes) != 0) {
    err = errno;
  } else {
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED, h, 0);
    if (mapped == MAP_FAILED) {
      err = errno;
    } else {
      // Huge pages where the file system gives them (large folios): walking the array
      // across its rows, as a transposition does, then misses the TLB as seldom as in
      // anonymous memory, and a fault fills 2 MiB instead of 4 KiB.
      (void)::madvise(mapped, static_cast<std::size_t>(length), MADV_HUGEPAGE);
      file = {h, mapped, static_cast<std::size_t>(length)};
      return 0;
    }
  }
  ::close(h);
  return err;
}

void drop_mapped_file(mapped_file& file) {
  if (file.bytes != nullptr) ::munmap(file.bytes, file.length);
  if (file.handle != invalid_handle) ::close(file.handle);
  file = {};
}

bool replaceable_by(const char* path, file_handle current, file_handle replacement, unsigned& mode) {
  struct stat named, open, made;
  if (::lstat(path, &named) != 0 || ::fstat(current, &open) != 0 || ::fstat(replacement, &made) != 0) return false;
  if (!S_ISREG(named.st_mode) || named.st_dev != open.st_dev || named.st_ino != open.st_ino) return false;
  if (named.st_nlink != 1 || named.st_uid != ::geteuid() || named.st_gid != made.st_gid) return false;
  if (named.st_dev != made.st_dev) return false;
  if (!only_security_attributes(current)) return false;
  mode = static_cast<unsigned>(named.st_mode & 07777);
  return true;
}

bool plain_or_missing(const char* path) {
  struct stat named;
  if (::lstat(path, &named) != 0) return errno == ENOENT;
  return S_ISREG(named.st_mode) && named.st_nlink == 1 && named.st_uid == ::geteuid();
}

int name_file(file_handle h, const char* path, unsigned mode) {
  if (::fchmod(h, static_cast<mode_t>(mode)) != 0) return errno;
  // Linked through its entry in /proc: a link by the handle alone (AT_EMPTY_PATH) needs
  // a privilege.
  const std::string entry = "/proc/self/fd/" + std::to_string(h);
  static std::atomic<unsigned> made{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string temporary =
        std::string(path) + "." + std::to_string(::getpid()) + "." + std::to_string(made.fetch_add(1));
    if (::linkat(AT_FDCWD, entry.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    if (::rename(temporary.c_str(), path) == 0) return 0;
    const int err = errno;
    ::unlink(temporary.c_str());
    return err;
  }
  return EEXIST;
}

}  // namespace record_io::platform
