// A file made whole before its bytes are known, filled through memory, and named only
// when it is complete: until then it has no name, and it is gone with the process.
//
//   mapped_file f;
//   make_mapped_file("run1", 4096, f) -> 0: f.handle an unnamed regular file in the
//       directory run1 ("" is the working directory), 4096 bytes long, the disk space
//       for all of them taken; f.bytes those 4096 bytes mapped shared, every one 0; a
//       byte stored there is the file's byte. Otherwise the errno and nothing held:
//         EFBIG     the length is above the process's file size limit (asked first, so
//                   that no SIGXFSZ is raised)
//         EOPNOTSUPP, EISDIR, EINVAL   the directory's file system makes no unnamed
//                   file, cannot take the space ahead, or may not keep the space it
//                   took for the stores to come (only ext4, XFS and tmpfs are trusted
//                   to; a copy-on-write one may need a new block at a store). The
//                   space is never written to be taken: no mapping without it, as a
//                   page that the disk could not hold would end the process with
//                   SIGBUS when first written
//         ENOSPC, EDQUOT, EACCES, ENOENT, ENOMEM ...   as the host says
//       In the test build the fault plan refuses it (ENOSPC) whenever it makes writes
//       or allocations fail, so that those faults meet the memory and writes they were
//       planned for, and with refuse_mapped_file_errno (fault_plan.h).
//   drop_mapped_file(f)   unmaps the bytes and closes the handle (when f still has
//       them); a file that was never named is gone. f is empty afterwards.
//   replaceable_by("si.data", h, f.handle, mode) -> true when the name leads, without
//       a symbolic link, to the very file open as h, a regular file with one link,
//       owned by this process's user and of the group and file system of f, with no
//       extended attributes but a security label (none that a new file would lack:
//       an ACL, a user's own); mode = its permission bits. False otherwise (missing,
//       a link, a FIFO, a device, a second link, another owner or group, an ACL, more
//       attribute names than 4 KiB hold).
//   plain_or_missing("si.data") -> true when nothing has the name, or a regular file
//       with one link owned by this process's user (no symbolic link followed): a name
//       that replaceable_by may find replaceable once the file is open
//   name_file(f.handle, "si.data", 0644) -> 0: the file has those permission bits and
//       the name, which no longer leads to the file it led to before. Otherwise the
//       errno, and the name is untouched. The file is linked to a temporary name beside
//       the final one (si.data.<pid>.<n>), then renamed over it; a process killed
//       between the two leaves that temporary name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record_io/host/platform.h"

namespace record_io::platform {

struct mapped_file {
  file_handle handle = invalid_handle;
  void* bytes = nullptr;
  std::size_t length = 0;
};

int make_mapped_file(const char* directory, std::uint64_t length, mapped_file& file);
void drop_mapped_file(mapped_file& file);
bool replaceable_by(const char* path, file_handle current, file_handle replacement, unsigned& mode);
bool plain_or_missing(const char* path);
int name_file(file_handle h, const char* path, unsigned mode);

}  // namespace record_io::platform
