// The output window of a unit, and the first WRITE on a unit.
#include "record_io/output_window.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "record_io/host/process.h"
#include "record_io/unit_connection.h"

namespace record_io {

void output_window::open(std::size_t capacity, statement_keyword statement) {
  data_ = allocate_block(capacity, statement, u_.number);
  capacity_ = capacity;
}

// After a refused write of which the host took `written` bytes: cuts the file back to
// the end of the last record that reached it whole, so that a full disk never leaves
// half a record behind. A text record never holds an LF, so in a text file the last
// LF taken marks that end; an unformatted file is handed over at every record end.
void output_window::drop_unwritten(std::size_t written) {
  write_failed_ = true;
  if (u_.form == unit_form::formatted) {
    const char* taken = data_.get();
    for (std::size_t i = written; i > 0; --i) {
      if (taken[i - 1] == '\n') {
        durable_records_end_ = position_ + i;
        break;
      }
    }
  }
  count_ = 0;
  if (!u_.character_device) (void)platform::cut_file(u_.handle, durable_records_end_);
}

// Hands the window to the host. Returns 0 or the host's error. A stop signal is a
// refusal of the whole window, except while a failure ends the run: then the complete
// records still go out.
int output_window::flush(flushing how) {
  if (write_failed_ || count_ == 0) return 0;
  if (platform::stop_signal() != 0 && how == flushing::normal) {
    drop_unwritten(0);
    return EINTR;
  }
  std::size_t written = 0;
  if (int err = platform::write_bytes(u_.handle, data_.get(), count_, &written)) {
    drop_unwritten(written);
    return err;
  }
  position_ += count_;
  count_ = 0;
  durable_records_end_ = complete_records_end_;
  if (u_.truncate_pending) {
    // The first write replaces whatever the file held before.
    u_.truncate_pending = false;
    std::uint64_t size = 0;
    int err = platform::file_size(u_.handle, size);
    if (err == 0 && size > position_) err = platform::cut_file(u_.handle, position_);
    if (err != 0) return err;
  }
  return 0;
}

void output_window::drop_record_under_way() {
  if (write_failed_) return;
  if (complete_records_end_ >= position_ + count_) return;
  if (complete_records_end_ >= position_) {
    count_ = static_cast<std::size_t>(complete_records_end_ - position_);
  } else {
    drop_unwritten(0);  // part of it reached the file already
  }
}

void output_window::adopt_written(std::uint64_t end) {
  count_ = 0;
  position_ = complete_records_end_ = durable_records_end_ = end;
}

void output_window::flush_or_fail(statement_keyword statement) {
  if (int err = flush()) fail_run_host(err, statement, u_.number, u_.file_name);
}

void output_window::put(const char* bytes, std::size_t count) {
  while (count > 0) {
    if (count_ == capacity_) flush_or_fail(statement_keyword::write);
    std::size_t n = std::min(count, capacity_ - count_);
    std::memcpy(data_.get() + count_, bytes, n);
    count_ += n;
    bytes += n;
    count -= n;
  }
}

void output_window::end_record() {
  complete_records_end_ = position_ + count_;
  if (u_.character_device || u_.form == unit_form::unformatted) flush_or_fail(statement_keyword::write);
}

void output_window::write_direct(std::span<const char> piece) {
  flush_or_fail(statement_keyword::write);
  int err = platform::stop_signal() != 0 ? EINTR : platform::write_bytes(u_.handle, piece.data(), piece.size());
  if (err != 0) {
    drop_unwritten(0);
    fail_run_host(err, statement_keyword::write, u_.number, u_.file_name);
  }
  position_ += piece.size();
}

unit_connection& writable_unit(std::int32_t unit, unit_form form) {
  unit_connection* u = find_unit(unit);
  if (u == nullptr) programming_error("WRITE on a unit that is not connected", unit);
  if (u->form != form) programming_error("WRITE of the wrong form", unit);
  if (!u->held) hold_for_writing(*u);
  return *u;
}

// The first WRITE on a unit: a FIFO gets its write end; a file is held for this run
// alone before its first byte is written.
void hold_for_writing(unit_connection& u) {
  if (u.fifo) {
    platform::open_result opened = platform::open_write_only(u.file_name.c_str());
    if (opened.handle == platform::invalid_handle) {
      fail_run_host(opened.error, statement_keyword::write, u.number, u.file_name);
    }
    (void)platform::close_file(u.handle);
    u.handle = opened.handle;
    u.fifo = u.read_only = false;
  }
  // "Access Denied." (5) whatever refused the write: EACCES, EPERM or EROFS.
  if (u.read_only) {
    fail_run_host(u.write_error != 0 ? u.write_error : EACCES, statement_keyword::write, u.number, u.file_name);
  }
  if (!u.character_device && u.truncate_pending) {
    if (int err = platform::hold_exclusive(u.handle)) {
      fail_run_host(err, statement_keyword::write, u.number, u.file_name);
    }
  }
  u.held = true;
}

void write_text_record(std::int32_t unit, std::string_view chars) {
  if (unit == default_unit) {
    write_console(chars);
    return;
  }
  output_window& out = writable_unit(unit, unit_form::formatted).out;
  out.put(chars.data(), chars.size());
  out.put("\r\n", 2);
  out.end_record();
}

}  // namespace record_io
