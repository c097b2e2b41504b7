// The unit table: open and close.
#include "record_io/units.h"

#include <vector>

#include "record_io/decompressed_input.h"
#include "record_io/output_window.h"
#include "record_io/record_buffer.h"
#include "record_io/unit_connection.h"

namespace record_io {

namespace {

// A function-local static, built on first use. Entries stay in the order they were opened, and
// close_every_unit takes them from the front in that order.
std::vector<std::unique_ptr<unit_connection>>& unit_table() {
  static std::vector<std::unique_ptr<unit_connection>> table;
  return table;
}

enum class closing { normal, after_failure };

// Closes one connection; a refusal fails for `statement` unless a failure is what
// ends the run.
void disconnect(std::unique_ptr<unit_connection> owned, statement_keyword statement, closing how) {
  unit_connection& u = *owned;
  const bool after_failure = how == closing::after_failure;
  // After a failure, the record still under way is dropped, so the flush writes only complete
  // records.
  if (after_failure) u.out.drop_record_under_way();
  // The producer reads from the handle: it stops before the file is closed.
  u.decompressed.reset();
  // If both steps refuse, the flush's error is the one reported, because the close's error only
  // fills in when the flush gave 0.
  int err = u.out.flush(after_failure ? flushing::after_failure : flushing::normal);
  // The handle is closed even when the flush refused.
  int close_err = platform::close_file(u.handle);
  if (err == 0) err = close_err;
  if (err != 0 && !after_failure) fail_run_host(err, statement, u.number, u.file_name);
}

// Always takes the front entry, so units close in the order they were opened. Each entry leaves
// the table before it is disconnected, and the shared statement buffer is released once every unit
// is closed.
void close_every_unit(closing how) {
  auto& table = unit_table();
  while (!table.empty()) {
    // Checked while the unit is still connected, so that a failure closes it as any other.
    if (how == closing::normal && table.front()->decompressed) {
      check_decompressed_rest(*table.front(), statement_keyword::close);
    }
    std::unique_ptr<unit_connection> owned = std::move(table.front());
    table.erase(table.begin());
    disconnect(std::move(owned), statement_keyword::close, how);
  }
  statement_record().release();
}

// Moves the connection out of the table, so the caller owns it and find_unit no longer finds that
// unit; nullptr for an unconnected unit.
std::unique_ptr<unit_connection> take_unit(std::int32_t unit) {
  auto& table = unit_table();
  for (auto it = table.begin(); it != table.end(); ++it) {
    if ((*it)->number == unit) {
      std::unique_ptr<unit_connection> owned = std::move(*it);
      table.erase(it);
      return owned;
    }
  }
  return nullptr;
}

// The host's name for a unit's file: leading and trailing blanks dropped, inner blanks
// kept; "" when nothing is left.
std::string unit_path(std::string_view name) {
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = name.find_last_not_of(' ');
  // For example, "  a b  " gives first 2 and last 4, so the path is "a b".
  return std::string(name.substr(first, last - first + 1));
}

// `opened` becomes the connection of `unit`.
unit_connection& connect(std::int32_t unit, std::string path, const platform::open_result& opened, bool exists,
                         bool stream_out, const run_settings& settings, unit_form form) {
  // The connection enters the table before its output window is opened, so if that open fails, the
  // unit is already connected.
  auto u = std::make_unique<unit_connection>();
  u->number = unit;
  u->file_name = std::move(path);
  u->handle = opened.handle;
  u->form = form;
  u->settings = settings;
  u->read_only = opened.read_only;
  u->write_error = opened.write_error;
  u->fifo = opened.fifo;
  u->character_device = platform::is_character_device(opened.handle);
  // The cut is put off until the first write, and is never done for a character device, a
  // read-only file or a FIFO opened for writing; an existing writable regular file starts with
  // truncate_pending set.
  u->truncate_pending = !u->character_device && !u->read_only && !stream_out;
  u->regular_file = platform::is_regular_file(opened.handle);
  // When the file did not exist beforehand, the open created it empty.
  u->created_empty = !exists;
  unit_connection& c = *u;
  unit_table().push_back(std::move(u));

  const window_sizes& windows = settings.windows;
  c.out.open(form == unit_form::formatted ? windows.formatted_output : windows.unformatted_output,
             statement_keyword::open);
  return c;
}

// Any zero window size is a programming error, and the caller checks this before any file is
// touched.
void check_windows(const run_settings& settings, std::int32_t unit) {
  const window_sizes& windows = settings.windows;
  if (windows.input == 0 || windows.formatted_output == 0 || windows.unformatted_output == 0 ||
      windows.decompressed_piece == 0) {
    programming_error("a window of no bytes", unit);
  }
}

}  // namespace

unit_connection* find_unit(std::int32_t unit) {
  for (auto& u : unit_table()) {
    if (u->number == unit) return u.get();
  }
  return nullptr;
}

// block_ptr takes ownership of the host's block. A null allocation fails the run with
// buffer_allocation_failed for the given statement and unit.
block_ptr allocate_block(std::size_t bytes, statement_keyword statement, std::int32_t unit) {
  char* block = static_cast<char*>(platform::allocate(bytes));
  if (block == nullptr) fail_run(code::buffer_allocation_failed, statement, unit);
  return block_ptr(block);
}

void open_unit(std::int32_t unit, std::string_view name, const run_settings& settings, unit_form form,
               unit_use use) {
  check_windows(settings, unit);
  std::string path = unit_path(name);
  if (path.empty()) fail_run(code::bad_file_name, statement_keyword::open, unit);

  // Reopening a connected unit first closes its current connection, flushing it as CLOSE would.
  if (find_unit(unit) != nullptr) close_unit(unit);

  bool exists = platform::probe_existing(path.c_str());
  // Only an existing FIFO opened for output is opened write-only; everything else goes through
  // open_read_write, which is told whether the file exists.
  const bool stream_out = use == unit_use::output && exists && platform::is_fifo(path.c_str());
  platform::open_result opened =
      stream_out ? platform::open_write_only(path.c_str()) : platform::open_read_write(path.c_str(), exists);
  if (opened.handle == platform::invalid_handle) fail_run_host(opened.error, statement_keyword::open, unit, path);
  (void)connect(unit, std::move(path), opened, exists, stream_out, settings, form);
}

// Follows open_unit but answers false where open_unit would fail, and also for a FIFO, a read-only
// file or a file that is not regular, closing the handle it got in the last two cases. Only then
// does it connect the unit and hold the file.
bool hold_unit_file(std::int32_t unit, std::string_view name, const run_settings& settings, unit_form form) {
  check_windows(settings, unit);
  std::string path = unit_path(name);
  if (path.empty()) return false;

  // The unit's earlier connection is closed even if the hold is refused afterwards.
  if (find_unit(unit) != nullptr) close_unit(unit);

  const bool exists = platform::probe_existing(path.c_str());
  if (exists && platform::is_fifo(path.c_str())) return false;
  const platform::open_result opened = platform::open_read_write(path.c_str(), exists);
  if (opened.handle == platform::invalid_handle) return false;
  if (opened.read_only || !platform::is_regular_file(opened.handle)) {
    (void)platform::close_file(opened.handle);
    return false;
  }
  hold_for_writing(connect(unit, std::move(path), opened, exists, false, settings, form));
  return true;
}

bool unit_connected(std::int32_t unit) { return find_unit(unit) != nullptr; }

void close_unit(std::int32_t unit) {
  // Checked while the unit is still connected, so that a failure closes it as any other.
  if (unit_connection* u = find_unit(unit); u != nullptr && u->decompressed) {
    check_decompressed_rest(*u, statement_keyword::close);
  }
  // take_unit removes the entry before the close, so a refused flush or close fails for a unit
  // that is no longer in the table; for an unconnected unit nothing happens.
  if (std::unique_ptr<unit_connection> owned = take_unit(unit)) {
    disconnect(std::move(owned), statement_keyword::close, closing::normal);
  }
}

void close_all_units() { close_every_unit(closing::normal); }

void close_all_units_after_failure() { close_every_unit(closing::after_failure); }

int unit_workers(std::int32_t unit) { return connected_unit(unit).settings.workers; }

bool unit_spare_helper(std::int32_t unit) { return connected_unit(unit).spare_helper; }

// find_unit searches the table in order. A missing unit is a programming error here, not a run
// failure.
unit_connection& connected_unit(std::int32_t unit) {
  unit_connection* u = find_unit(unit);
  if (u == nullptr) programming_error("unit is not connected", unit);
  return *u;
}

}  // namespace record_io
