// The host seam of the record layer: every call the record layer makes to the
// operating system for files and memory goes through here (process.h has the process
// itself, workers.h the threads). Tests make any of them fail through the fault plan
// of the test build (fault_plan.h).
//
// Contract (POSIX host):
//   probe_existing("a.txt")        -> true when the file can be opened for reading;
//                                     true for a FIFO, which is not opened to tell;
//                                     false, and the errno in *error when given
//                                     (ENOENT, EACCES, ...), when it cannot
//   open_read_write("a.txt")       -> opens an existing file at its first byte without
//                                     truncating it, or creates a missing one empty;
//                                     an existing file whose read-write open is refused
//                                     with EACCES, EPERM or EROFS is opened read-only
//                                     (read_only = true, write_error that errno); a
//                                     refused creation fails.
//                                     An existing FIFO is opened read-only (read_only
//                                     and fifo = true): holding its write end would keep
//                                     its reader from ever seeing the end
//   open_write_only("out.data")    -> the write end of a FIFO, for a unit that writes
//                                     to one (waits for its reader; a stop signal
//                                     ends the wait with EINTR)
//   is_fifo("out.data")            -> true for an existing FIFO (never opened to tell)
//   hold_exclusive(h)              -> 0, or ETXTBSY while another open file (of this or
//                                     another process) holds the file; held until the
//                                     handle is closed. A file system without locks: 0
//   is_character_device(h)         -> true for a terminal, /dev/null, a pipe is not one
//   same_file("./x.in", "x.in")    -> true: the identity of the files, not their names
//   identify_file("x.in", id)      -> true and the file's identity (device and file
//                                     number, links followed); false when it is missing
//   file_size / cut_file           -> 64-bit sizes; cut_file ends the file at a position
//   make_directories("out/a", at)  -> 0 once out/a is a directory, making out and out/a
//                                     as needed (mode 0777 less the umask); else the
//                                     errno, and in `at` the part of the path refused:
//                                     ("afile/x") -> ENOTDIR, at "afile" (no directory
//                                     where one is needed); ("ro/new") under a directory
//                                     that may not be written -> EACCES, at "ro/new"
//   directory_refusal("out")       -> 0 when files may be made in the directory; else
//                                     the errno: ENOENT, ENOTDIR, EACCES, EROFS
//   read_bytes / write_bytes       -> whole transfers, EINTR and short writes retried
//   system_text(errno)             -> the report code and text for a host error:
//       ENOENT, ENOTDIR      ->   3 "The system cannot find the path specified."
//       EACCES EPERM EROFS EISDIR -> 5 "Access Denied."
//       ETXTBSY              ->  32 "The process cannot access the file because it is being used by another process."
//       EDQUOT               ->  39 "The disk is full."
//       ENOSPC               -> 112 "There is not enough space on the disk."
//       EFBIG                -> 223 "The file size exceeds the limit allowed and cannot be saved."
//       anything else        -> the host's own text for the errno
//   reason_text(errno)             -> the host's reason, for a line that names the file
//                                     it is about: its own words ("No such file or
//                                     directory", "Permission denied") but for two whose
//                                     words would mislead there:
//       EISDIR  -> "is a directory, not a file"
//       ETXTBSY -> "held by another process"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace record_io::platform {

using file_handle = int;
constexpr file_handle invalid_handle = -1;

struct open_result {
  file_handle handle = invalid_handle;
  bool read_only = false;
  bool fifo = false;
  int error = 0;        // errno when handle is invalid
  int write_error = 0;  // read_only, not a FIFO: the errno that refused writing
};

bool probe_existing(const char* path, int* error = nullptr);
open_result open_read_write(const char* path, bool exists);
open_result open_write_only(const char* path);
int hold_exclusive(file_handle h);
bool is_character_device(file_handle h);
bool is_regular_file(file_handle h);
// True when both names lead to one existing file (same device and file number).
bool same_file(const char* a, const char* b);
struct file_identity {
  std::uint64_t device = 0, number = 0;
  bool operator==(const file_identity&) const = default;
};
bool identify_file(const char* path, file_identity& identity);
// Removes a regular file that no open file holds (hold_exclusive); true when removed.
// Anything else (missing, a FIFO, a device, held by another run) is left: false.
bool remove_unheld_file(const char* path);
bool is_fifo(const char* path);
// Returns 0 on success or the errno.
int file_size(file_handle h, std::uint64_t& size);
int cut_file(file_handle h, std::uint64_t size);
int make_directories(const std::string& path, std::string& refused_at);
int directory_refusal(const char* path);
int read_bytes(file_handle h, void* into, std::size_t capacity, std::size_t& got);
// Reads at a file offset until `capacity` bytes are in or the file ends; safe to call
// from several threads at once on one handle.
int read_bytes_at(file_handle h, void* into, std::size_t capacity, std::uint64_t offset, std::size_t& got);
// `written` receives how many bytes the host took, also when it refused the rest.
int write_bytes(file_handle h, const void* from, std::size_t count, std::size_t* written = nullptr);
// Writes all `count` bytes at a file offset; the handle's own position does not move.
int write_bytes_at(file_handle h, const void* from, std::size_t count, std::uint64_t offset);
int close_file(file_handle h);

file_handle standard_output();
file_handle standard_error();
// True when the handle is a terminal.
bool is_terminal(file_handle h);

// The value of an environment variable; false when it is not set.
bool environment_value(const char* name, std::string& value);

// The processors this process may run on (its affinity, as a batch scheduler sets it).
unsigned usable_cores();

// Memory of the record layer and of the conversion's arrays; a block of 2 MiB and more
// in huge pages where the system gives them on request (its size rounded up to them).
void* allocate(std::size_t bytes);
// A block written all over as soon as it is had (the slabs a grid is read through): as
// allocate, but from 512 KiB up in at least one huge page, since its 4 KiB faults, one
// for each 4 KiB, would cost more than the rounding up (a virtual machine: some 300
// faults for a 1.3 MB block, against one). Released by release.
//   allocate_touched(100 << 10) -> malloc'd;  allocate_touched(1 << 20) -> one huge page
void* allocate_touched(std::size_t bytes);
void release(void* block);
// A large array (millions of values): taken straight from the host in whole pages, asking
// for huge pages so that walking it across its rows stays cheap. Same fault plan.
// Every byte of the block is 0 (fresh pages; a block under 4 MiB is cleared).
void* allocate_large(std::size_t bytes);
void release_large(void* block, std::size_t bytes);
// Makes the pages of a writable block present, as a first store to each would, without
// changing a byte: the cost of the host handing them out is paid now, by this thread.
//   make_pages_present(block, 2 << 20) -> 0; or the errno: EINVAL where the host has no
//   such request (Linux before 5.14), ENOMEM, EFAULT, EINTR ... (pages up to the refused
//   one may be present). block is at a page boundary; the length need not be whole
//   pages. In the test build the fault plan refuses it with refuse_page_population.
int make_pages_present(void* block, std::size_t bytes);

struct system_message {
  std::int32_t code;
  std::string_view text;  // static text: a report needs no memory
};
system_message system_text(int error);
// The fixed text of a report code of the table above (3, 5, 32, 39, 112, 223); "" otherwise.
const char* known_system_text(std::int32_t code);
const char* reason_text(int error);

}  // namespace record_io::platform
