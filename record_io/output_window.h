// The output window of a unit: bytes wait in it for the host, and a refusal never
// leaves half a record on disk. The one owner of the unit's output position: every
// byte written to the unit's file goes through it.
//
//   w.open(capacity, statement)   takes the window's memory (refusal: 10004 for the
//                           statement on the unit)
//   w.put(bytes, n)         appends to the window, handing a full window to the host
//   w.end_record()          marks a record complete; a terminal or an unformatted file
//                           is handed over at every record end
//   w.flush(how) -> 0 or the host's errno: hands the window over; the first hand-over
//                           cuts away whatever the file held before. After a stop signal
//                           (process.h) nothing is handed over: EINTR, and the file is
//                           cut back as for a refusal, unless a failure already ends the
//                           run (flushing::after_failure: its complete records still go
//                           out)
//   w.flush_or_fail(statement)   the same; a refusal fails with the host's code for the
//                           statement on the unit
//   w.write_direct(piece)   hands `piece` to the host straight from the caller's memory,
//                           after what the window holds (handed over first), and moves
//                           the output position past it; for the payload of a record
//                           too large to pass through the window. A refusal or a stop
//                           signal cuts the file back to the end of the last complete
//                           record and fails for WRITE on the unit
//   w.adopt_written(end)    the unit's file was replaced by one that holds `end` bytes of
//                           complete records (unit_file_replacement.h): the output
//                           position moves there; nothing is pending
//   w.drop_record_under_way()   a failure ends the run: the record being written is not
//                           handed over, and any part of it already on disk is cut away
//   w.nothing_written()     true until the first byte of a record is put in the window
//
// writable_unit(unit, f) -> the connection for a WRITE of form f. At the first WRITE
// (hold_for_writing): a FIFO is reopened for writing; a read-only file fails 5 "Access
// Denied."; a file is held for this run alone, and one held by another run fails 32
// "The process cannot access the file because it is being used by another process." -
// all for WRITE on the unit, before any byte of the file is replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "record_io/host/platform.h"
#include "record_io/run_failure.h"
#include "record_io/units.h"

namespace record_io {

struct unit_connection;

enum class flushing { normal, after_failure };

struct block_release {
  void operator()(char* block) const { platform::release(block); }
};
using block_ptr = std::unique_ptr<char[], block_release>;

class output_window {
 public:
  // The window of `u`, which it reaches for the file's handle and kind.
  explicit output_window(unit_connection& u) : u_(u) {}
  output_window(const output_window&) = delete;
  output_window& operator=(const output_window&) = delete;

  void open(std::size_t capacity, statement_keyword statement);
  void put(const char* bytes, std::size_t count);
  void end_record();
  int flush(flushing how = flushing::normal);
  void flush_or_fail(statement_keyword statement);
  void write_direct(std::span<const char> piece);
  void drop_record_under_way();
  void adopt_written(std::uint64_t end);
  bool nothing_written() const { return position_ == 0 && count_ == 0 && !write_failed_; }

 private:
  void drop_unwritten(std::size_t written);

  unit_connection& u_;
  // data_[0, count_) waits to be written at position_.
  block_ptr data_;
  std::size_t capacity_ = 0;
  std::size_t count_ = 0;
  std::uint64_t position_ = 0;                // file offset of data_[0]
  std::uint64_t complete_records_end_ = 0;    // file offset after the last complete record
  std::uint64_t durable_records_end_ = 0;     // ... of those already handed to the host
  bool write_failed_ = false;                 // the host refused a write; pending bytes are dropped
};

unit_connection& writable_unit(std::int32_t unit, unit_form form);
void hold_for_writing(unit_connection& u);

// The console: the record and its CR LF reach standard output at once.
void write_console(std::string_view chars);

}  // namespace record_io
