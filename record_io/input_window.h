// The input window of a unit: the bytes read from its file and not yet taken. The one
// owner of the unit's in_* fields; READ statements see the file only through it. One
// input_window object serves one statement (or one read_text_record).
//
//   input_window w(unit)     the window of a connected formatted unit (anything else is a
//                            programming error); the statement starts at the first
//                            untaken byte, which starts a record
//   w.untaken()              the bytes read and not yet taken, possibly none:
//                            file "ab\ncd\n", nothing taken yet -> "" (before a refill)
//   w.consume(n)             takes the first n of them (n <= untaken().size())
//   w.refill()               moves the untaken bytes to the front and reads more of the
//                            file after them -> false when the file has no more (nothing
//                            added). The window keeps its size unless the untaken bytes
//                            fill it: only a single value longer than the window grows it.
//                            It starts at the run's size (run_settings.h), or, for a
//                            regular file with less left than that, at what is left.
//   w.refill_in_record()     the same where the bytes belong to the record under way:
//                            the file ending there fails 10013, as that record has no LF
//                            and so is no record
//   w.offset()               file offset of the first untaken byte
//   w.begin_record(at)       the current record starts at `at` (a pointer into untaken(),
//                            or its end); a failure report on a terminal names its line
//   w.mark_failed_value(offset)   the value at this file offset is the one the READ
//                            fails on: the failure's context line shows its column
//   w.take_record(columns)   the next record, of which only its first `columns` columns
//                            are kept: CRs dropped, a TAB as blanks up to the next
//                            multiple of the tab width (0 keeps it), only as far as the
//                            kept columns reach; the rest up to and including the LF is
//                            taken without being held. The view stays valid until the
//                            next read on the unit.
//                              "ab\tc\n"   columns 4       -> "ab  "
//                              "ab\tc\n"   columns npos    -> "ab      c"
//                              "x\r\n"     columns 100     -> "x"
//                              "x\t\r\n"   tab width 0     -> "x\t"
//                            Fails 10013 when the file ends before an LF, 10004 when
//                            the kept columns cannot be held.
//   w.scan_scratch(n)        n doubles of the unit's scratch space, kept while the unit
//                            is connected (refusal: 10004)
//
// preload_window(u, bytes)   bytes taken from a file that cannot be read again (a pipe)
//                            before any READ: the window starts with them.
// A unit connected to a compressed file (decompress_unit) refills from its decompressed
// text instead of the file; offsets then count decompressed bytes. The window is then,
// where it can be, the piece of text the ring lends (lend_decompressed), with the
// untaken rest (at most the run's `carried` bytes) carried in front of it: the text
// is read where it was decompressed. A longer rest, or a unit whose text is made on
// the reading thread, goes on in the unit's own window as for a file.
// keep_window_apart(u)       the bytes the window holds, moved out of a lent piece into
//                            the unit's own memory (nothing when they are there already):
//                            they stay valid while the rest of the stream is taken. A
//                            refusal of the memory drops them (the failure's context
//                            line then shows none).
//
// Every loop over input bytes here (finding the LF, assembling the kept columns) takes
// at least one byte on each pass, or ends: a byte that no branch takes - a CR, a TAB
// kept at width 0, any other character - would leave the run spinning where no stop
// signal is ever looked at (the check comes with each refill).
//
// A host refusal while reading ends the run with the host's code for READ on the unit.
// While one statement reads more than progress_threshold bytes of a regular file (or of
// the text of a compressed one) and the run's settings ask for terminal notes, a
// progress line is kept on standard error and cleared when the statement ends
// (read_progress.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "record_io/read_progress.h"
#include "record_io/unit_connection.h"

namespace record_io {

// The first LF of `bytes`, or nullptr (also for no bytes at all).
inline const char* find_line_end(std::span<const char> bytes) {
  return bytes.empty() ? nullptr : static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
}

void preload_window(unit_connection& u, std::span<const char> bytes);
void keep_window_apart(unit_connection& u);
// What a failure report may see of a unit's input, read only (failure_context.h):
//   record_start()   file offset where the current record starts
//   held()           the bytes the window holds, taken or not; held_from() is the file
//                    offset of the first of them
//   read_up_to()     file offset after the last byte read from the file
//   end_reached()    the host reported the end of the file
class input_view {
 public:
  explicit input_view(const unit_connection& u) : u_(u) {}
  std::uint64_t record_start() const { return u_.record_start; }
  std::span<const char> held() const {
    return u_.in_data ? std::span<const char>(u_.in_data, u_.in_fill) : std::span<const char>();
  }
  std::uint64_t held_from() const { return u_.in_position - u_.in_fill; }
  std::uint64_t read_up_to() const { return u_.in_position; }
  bool end_reached() const { return u_.in_end; }
  // File offset of the value a READ failed on; no_value when it failed on none.
  std::uint64_t failed_value() const { return u_.failed_value; }

 private:
  const unit_connection& u_;
};

class input_window {
 public:
  explicit input_window(std::int32_t unit);
  input_window(const input_window&) = delete;
  input_window& operator=(const input_window&) = delete;

  std::int32_t unit() const { return u_.number; }
  // The run's settings, given when the unit was opened.
  const run_settings& settings() const { return u_.settings; }

  std::span<const char> untaken() const {
    return {u_.in_data + u_.in_next, u_.in_fill - u_.in_next};
  }
  void consume(std::size_t n) { u_.in_next += n; }
  bool refill();
  void refill_in_record();
  std::uint64_t offset() const { return u_.in_position - (u_.in_fill - u_.in_next); }
  void begin_record(const char* at) {
    u_.record_start = u_.in_position - static_cast<std::size_t>(u_.in_data + u_.in_fill - at);
  }

  void mark_failed_value(std::uint64_t offset) { u_.failed_value = offset; }

  std::string_view take_record(std::size_t columns);

  std::span<double> scan_scratch(std::size_t count);

 private:
  std::string_view assemble_record(std::size_t columns);
  bool refill_lent();

  unit_connection& u_;
  read_progress progress_;
};

}  // namespace record_io
