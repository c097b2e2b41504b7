// A progress line on standard error while one READ statement takes a large part of a
// regular file; only when the unit's settings ask for terminal notes (run_settings.h).
//
//   read_progress p(u, start)   the statement began at file offset `start`
//   p.advance(offset)           the statement has reached `offset`. Once it is more than
//                               progress_threshold bytes past `start`, a line such as
//                                 "\r reading b.txt:  45%  380 MB/s  2 s left"
//                               is written, rewritten in place at most five times a
//                               second (percent of the file, rate since `start`, time
//                               for the rest of the file at that rate)
//   ~read_progress()            wipes the line: "\r", blanks over it, "\r"; not while a
//                               failure unwinds (the guard wipes it for a failed READ
//                               before its report, run_end.h)
//   clear_progress_line()       the same from anywhere (a failure report is about to be
//                               written while a statement is under way)
// A compressed regular file (units.h, decompress_unit) has the same line about the
// file itself: `start` and `offset` are offsets in its text, which decide when the
// line shows, and the figures are of the compressed bytes read (decompressed_input.h,
// compressed_read) and the file's size.
// Without terminal notes, or on anything but a regular file, nothing is ever written.
// Never fails: a refused write to standard error is passed over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record_io/unit_connection.h"

namespace record_io {

constexpr std::uint64_t progress_threshold = 8 * 1024 * 1024;

class read_progress {
 public:
  read_progress(const unit_connection& u, std::uint64_t start);
  read_progress(const read_progress&) = delete;
  read_progress& operator=(const read_progress&) = delete;
  ~read_progress();

  void advance(std::uint64_t offset) {
    if (enabled_ && offset - start_ > progress_threshold) show(offset);
  }

 private:
  void show(std::uint64_t offset);

  const unit_connection& u_;
  std::uint64_t start_;
  bool enabled_;
  std::uint64_t file_start_ = 0;  // the file's bytes read when the statement began
  int unwinding_ = 0;  // failures in flight when the statement began
  std::uint64_t file_bytes_ = 0;  // looked up at the first line
  double began_ = 0.0;  // seconds on the host's monotonic clock (process.h)
  double shown_ = 0.0;
};

void clear_progress_line();

}  // namespace record_io
