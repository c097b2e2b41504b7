#include "record_io/output_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "record_io/host/process.h"

namespace record_io {

// After a refused write of which the host took `written` bytes: cuts the file back to
// the end of the last record that reached it whole, so that a full disk never leaves
// half a record behind. A text record never holds an LF, so in a text file the last
// LF taken marks that end; an unformatted file is handed over at every record end.
void drop_unwritten(unit_connection& u, std::size_t written) {
  u.write_failed = true;
  if (u.form == unit_form::formatted) {
    const char* taken = u.out_data.get();
    for (std::size_t i = written; i > 0; --i) {
      if (taken[i - 1] == '\n') {
        u.durable_records_end = u.out_position + i;
        break;
      }
    }
  }
  u.out_count = 0;
  if (!u.character_device) (void)platform::cut_file(u.handle, u.durable_records_end);
}

// Hands the output window to the host. Returns 0 or the host's error. A stop signal
// is a refusal of the whole window, except while a failure ends the run: then the
// complete records still go out.
int flush_output(unit_connection& u, flushing how) {
  if (u.write_failed || u.out_count == 0) return 0;
  if (platform::stop_signal() != 0 && how == flushing::normal) {
    drop_unwritten(u, 0);
    return EINTR;
  }
  std::size_t written = 0;
  if (int err = platform::write_bytes(u.handle, u.out_data.get(), u.out_count, &written)) {
    drop_unwritten(u, written);
    return err;
  }
  u.out_position += u.out_count;
  u.out_count = 0;
  u.durable_records_end = u.complete_records_end;
  if (u.truncate_pending) {
    // The first write replaces whatever the file held before.
    u.truncate_pending = false;
    std::uint64_t size = 0;
    int err = platform::file_size(u.handle, size);
    if (err == 0 && size > u.out_position) err = platform::cut_file(u.handle, u.out_position);
    if (err != 0) return err;
  }
  return 0;
}

void drop_record_under_way(unit_connection& u) {
  if (u.write_failed) return;
  if (u.complete_records_end >= u.out_position + u.out_count) return;
  if (u.complete_records_end >= u.out_position) {
    u.out_count = static_cast<std::size_t>(u.complete_records_end - u.out_position);
  } else {
    drop_unwritten(u, 0);  // part of it reached the file already
  }
}

void flush_or_fail(unit_connection& u, statement_keyword statement) {
  if (int err = flush_output(u)) fail_run_host(err, statement, u.number);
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
    if (opened.handle == platform::invalid_handle) fail_run_host(opened.error, statement_keyword::write, u.number);
    (void)platform::close_file(u.handle);
    u.handle = opened.handle;
    u.fifo = u.read_only = false;
  }
  if (u.read_only) fail_run(code::access_denied, statement_keyword::write, u.number);
  if (!u.character_device && u.truncate_pending) {
    if (int err = platform::hold_exclusive(u.handle)) fail_run_host(err, statement_keyword::write, u.number);
  }
  u.held = true;
}

void put_bytes(unit_connection& u, const char* bytes, std::size_t count) {
  while (count > 0) {
    if (u.out_count == u.out_capacity) flush_or_fail(u, statement_keyword::write);
    std::size_t n = std::min(count, u.out_capacity - u.out_count);
    std::memcpy(u.out_data.get() + u.out_count, bytes, n);
    u.out_count += n;
    bytes += n;
    count -= n;
  }
}

void end_record(unit_connection& u) {
  u.complete_records_end = u.out_position + u.out_count;
  if (u.character_device || u.form == unit_form::unformatted) flush_or_fail(u, statement_keyword::write);
}

void write_text_record(std::int32_t unit, std::string_view chars) {
  if (unit == default_unit) {
    write_console(chars);
    return;
  }
  unit_connection& u = writable_unit(unit, unit_form::formatted);
  put_bytes(u, chars.data(), chars.size());
  put_bytes(u, "\r\n", 2);
  end_record(u);
}

}  // namespace record_io
