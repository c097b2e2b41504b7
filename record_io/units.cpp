// Units, files and the byte form of records.
#include "record_io/units.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "record_io/host/workers.h"
#include "record_io/run_settings.h"

namespace record_io {

namespace {

constexpr std::size_t formatted_out_capacity = 64 * 1024;
constexpr std::size_t unformatted_out_capacity = 1024 * 1024;
constexpr std::size_t input_capacity = 4 * 1024 * 1024;

std::vector<std::unique_ptr<unit_connection>>& unit_table() {
  static std::vector<std::unique_ptr<unit_connection>> table;
  return table;
}

unit_connection* find_unit(std::int32_t unit) {
  for (auto& u : unit_table()) {
    if (u->number == unit) return u.get();
  }
  return nullptr;
}

[[noreturn]] void programming_error(const char* what, std::int32_t unit) {
  std::fprintf(stderr, "record layer misuse: %s (unit %d)\n", what, static_cast<int>(unit));
  std::abort();
}

block_ptr allocate_block(std::size_t bytes, statement_keyword statement, std::int32_t unit) {
  char* block = static_cast<char*>(platform::allocate(bytes));
  if (block == nullptr) fail_run(code::buffer_allocation_failed, statement, unit);
  return block_ptr(block);
}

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
        u.durable_records = u.out_position + i;
        break;
      }
    }
  }
  u.out_count = 0;
  if (!u.character_device) (void)platform::cut_file(u.handle, u.durable_records);
}

// Hands the output window to the host. Returns 0 or the host's error.
int flush_output(unit_connection& u) {
  if (u.write_failed || u.out_count == 0) return 0;
  std::size_t written = 0;
  if (int err = platform::write_bytes(u.handle, u.out_data.get(), u.out_count, &written)) {
    drop_unwritten(u, written);
    return err;
  }
  u.out_position += u.out_count;
  u.out_count = 0;
  u.durable_records = u.complete_records;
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

void flush_or_fail(unit_connection& u, statement_keyword statement) {
  if (int err = flush_output(u)) fail_run_host(err, statement, u.number);
}

unit_connection& writable_unit(std::int32_t unit, unit_form form) {
  unit_connection* u = find_unit(unit);
  if (u == nullptr) programming_error("WRITE on a unit that is not connected", unit);
  if (u->form != form) programming_error("WRITE of the wrong form", unit);
  if (u->read_only) fail_run(code::access_denied, statement_keyword::write, unit);
  return *u;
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
  u.complete_records = u.out_position + u.out_count;
  if (u.character_device || u.form == unit_form::unformatted) flush_or_fail(u, statement_keyword::write);
}

void put_length_field(unit_connection& u, std::uint32_t length) {
  const char bytes[4] = {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
                         static_cast<char>((length >> 16) & 0xFF), static_cast<char>(length >> 24)};
  put_bytes(u, bytes, 4);
}

std::uint32_t framed_length(std::uint64_t payload_bytes, std::int32_t unit) {
  if (payload_bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    fail_run(code::record_too_long, statement_keyword::write, unit);
  }
  return static_cast<std::uint32_t>(payload_bytes);
}

void write_console(std::string_view chars) {
  // One write for the record and its CR LF whenever it fits a small piece.
  char piece[256];
  std::size_t used = 0;
  auto emit = [&](const char* bytes, std::size_t count) {
    while (count > 0) {
      if (used == sizeof piece) {
        if (int err = platform::write_bytes(platform::standard_output(), piece, used)) {
          fail_run_host(err, statement_keyword::write, default_unit);
        }
        used = 0;
      }
      std::size_t n = std::min(count, sizeof piece - used);
      std::memcpy(piece + used, bytes, n);
      used += n;
      bytes += n;
      count -= n;
    }
  };
  emit(chars.data(), chars.size());
  emit("\r\n", 2);
  if (int err = platform::write_bytes(platform::standard_output(), piece, used)) {
    fail_run_host(err, statement_keyword::write, default_unit);
  }
}

// Closes one connection; a refusal is reported for `statement` unless the run is
// already ending.
void disconnect(std::unique_ptr<unit_connection> owned, statement_keyword statement) {
  unit_connection& u = *owned;
  int err = flush_output(u);
  int close_err = platform::close_file(u.handle);
  if (err == 0) err = close_err;
  if (err != 0 && !run_is_ending()) fail_run_host(err, statement, u.number);
}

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

}  // namespace

namespace {

// Rewrites a line that holds a CR or a TAB into the unit's assembled record.
std::string_view assemble_record(unit_connection& u, const char* line, std::size_t length) {
  const int tab = settings().tab_width;
  std::string& r = u.assembled;
  r.clear();
  for (std::size_t i = 0; i < length; ++i) {
    char c = line[i];
    if (c == '\r') continue;
    if (c == '\t' && tab > 0) {
      r.append(static_cast<std::size_t>(tab) - r.size() % static_cast<std::size_t>(tab), ' ');
    } else {
      r.push_back(c);
    }
  }
  return r;
}

// Reads `room` bytes at the unit's file position, in as many parts as there are
// workers when the read is large, each part on a core of its own. Returns the bytes
// read in one piece from the position (fewer than room only at the end of the file).
std::size_t read_in_parts(unit_connection& u, char* into, std::size_t room) {
  constexpr std::size_t part_minimum = 512 * 1024;
  const int parts = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(settings().workers),
                                                            std::max<std::size_t>(room / part_minimum, 1)));
  struct part {
    std::size_t begin = 0, want = 0, got = 0;
    int error = 0;
  };
  std::vector<part> list(static_cast<std::size_t>(parts));
  for (int p = 0; p < parts; ++p) {
    list[p].begin = room * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts);
    list[p].want = room * static_cast<std::size_t>(p + 1) / static_cast<std::size_t>(parts) - list[p].begin;
  }
  run_workers(parts, [&](int p) {
    part& t = list[p];
    t.error = platform::read_bytes_at(u.handle, into + t.begin, t.want, u.in_position + t.begin, t.got);
  });
  std::size_t got = 0;
  for (const part& t : list) {
    if (t.error != 0) fail_run_host(t.error, statement_keyword::read, u.number);
    got += t.got;
    if (t.got < t.want) break;  // the end of the file: later parts found nothing more
  }
  return got;
}

}  // namespace

// ---- record_buffer -------------------------------------------------------------

record_buffer::~record_buffer() { release(); }

void record_buffer::begin_statement(statement_keyword statement, std::int32_t unit) {
  statement_ = statement;
  unit_ = unit;
  size_ = 0;
}

void record_buffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  std::size_t grown = capacity_ == 0 ? 1024 : capacity_;
  while (grown < capacity) {
    grown = grown > std::numeric_limits<std::size_t>::max() / 2 ? capacity : grown * 2;
  }
  char* bigger = static_cast<char*>(platform::allocate(grown));
  if (bigger == nullptr) fail_run(code::buffer_allocation_failed, statement_, unit_);
  if (size_ > 0) std::memcpy(bigger, data_, size_);
  platform::release(data_);
  data_ = bigger;
  capacity_ = grown;
}

void record_buffer::resize(std::size_t size, char fill) {
  if (size > size_) {
    reserve(size);
    std::memset(data_ + size_, fill, size - size_);
  }
  size_ = size;
}

void record_buffer::append(std::string_view text) {
  if (text.empty()) return;
  reserve(size_ + text.size());
  std::memcpy(data_ + size_, text.data(), text.size());
  size_ += text.size();
}

void record_buffer::append(std::size_t count, char c) { resize(size_ + count, c); }

void record_buffer::release() {
  platform::release(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

record_buffer& statement_record() {
  static record_buffer buffer;
  return buffer;
}

// ---- connections ---------------------------------------------------------------

void open_unit(std::int32_t unit, std::string_view name, unit_form form) {
  std::size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) fail_run(code::bad_file_name, statement_keyword::open, unit);
  std::size_t last = name.find_last_not_of(' ');
  std::string path(name.substr(first, last - first + 1));

  if (find_unit(unit) != nullptr) close_unit(unit);

  bool exists = platform::probe_existing(path.c_str());
  platform::open_result opened = platform::open_read_write(path.c_str(), exists);
  if (opened.handle == platform::invalid_handle) fail_run_host(opened.error, statement_keyword::open, unit);

  auto u = std::make_unique<unit_connection>();
  u->number = unit;
  u->file_name = std::move(path);
  u->handle = opened.handle;
  u->form = form;
  u->read_only = opened.read_only;
  u->character_device = platform::is_character_device(opened.handle);
  u->truncate_pending = !u->character_device && !u->read_only;
  u->regular_file = platform::is_regular_file(opened.handle);
  unit_connection& c = *u;
  unit_table().push_back(std::move(u));

  c.out_capacity = form == unit_form::formatted ? formatted_out_capacity : unformatted_out_capacity;
  c.out_data = allocate_block(c.out_capacity, statement_keyword::open, unit);
}

void close_unit(std::int32_t unit) {
  if (std::unique_ptr<unit_connection> owned = take_unit(unit)) {
    disconnect(std::move(owned), statement_keyword::close);
  }
}

void close_all_units() {
  auto& table = unit_table();
  while (!table.empty()) {
    std::unique_ptr<unit_connection> owned = std::move(table.front());
    table.erase(table.begin());
    disconnect(std::move(owned), statement_keyword::close);
  }
  statement_record().release();
}

unit_connection& connected_unit(std::int32_t unit) {
  unit_connection* u = find_unit(unit);
  if (u == nullptr) programming_error("unit is not connected", unit);
  return *u;
}

// ---- text input ----------------------------------------------------------------

bool fill_input(unit_connection& u) {
  if (!u.in_data) {
    u.in_capacity = input_capacity;
    u.in_data = allocate_block(u.in_capacity, statement_keyword::read, u.number);
  }
  if (u.in_next > 0) {
    std::memmove(u.in_data.get(), u.in_data.get() + u.in_next, u.in_fill - u.in_next);
    u.in_fill -= u.in_next;
    u.in_next = 0;
  }
  if (u.in_fill == u.in_capacity) {
    // A line longer than the window: make room for more of it.
    std::size_t bigger = u.in_capacity * 2;
    block_ptr grown = allocate_block(bigger, statement_keyword::read, u.number);
    std::memcpy(grown.get(), u.in_data.get(), u.in_fill);
    u.in_data = std::move(grown);
    u.in_capacity = bigger;
  }
  if (u.in_end) return false;
  std::size_t got = 0;
  char* into = u.in_data.get() + u.in_fill;
  const std::size_t room = u.in_capacity - u.in_fill;
  if (u.regular_file) {
    got = read_in_parts(u, into, room);
  } else if (int err = platform::read_bytes(u.handle, into, room, got)) {
    fail_run_host(err, statement_keyword::read, u.number);
  }
  u.in_position += got;
  if (got == 0) {
    u.in_end = true;
    return false;
  }
  u.in_fill += got;
  return true;
}

std::string_view read_text_record(std::int32_t unit) {
  unit_connection& u = connected_unit(unit);
  if (u.form != unit_form::formatted) programming_error("text READ on an unformatted unit", unit);
  std::size_t searched = u.in_next;
  for (;;) {
    const char* base = u.in_data ? u.in_data.get() : nullptr;
    if (base != nullptr && searched < u.in_fill) {
      const void* lf = std::memchr(base + searched, '\n', u.in_fill - searched);
      if (lf != nullptr) {
        const char* line = base + u.in_next;
        std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - line);
        u.in_next += length + 1;
        if (std::memchr(line, '\r', length) == nullptr &&
            (settings().tab_width == 0 || std::memchr(line, '\t', length) == nullptr)) {
          return {line, length};
        }
        return assemble_record(u, line, length);
      }
    }
    std::size_t pending = u.in_fill - u.in_next;
    if (!fill_input(u)) fail_run(code::read_past_end_of_file, statement_keyword::read, unit);
    searched = pending;  // fill_input moved the untaken bytes to the front
  }
}

// ---- text output ---------------------------------------------------------------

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

// ---- unformatted output --------------------------------------------------------

void write_unformatted_record(std::int32_t unit, std::initializer_list<unformatted_item> items) {
  unit_connection& u = writable_unit(unit, unit_form::unformatted);
  record_buffer& record = statement_record();
  record.begin_statement(statement_keyword::write, unit);
  auto put_le = [&](std::uint64_t bits, int bytes) {
    for (int b = 0; b < bytes; ++b) record.push_back(static_cast<char>((bits >> (8 * b)) & 0xFF));
  };
  for (const unformatted_item& item : items) {
    switch (item.kind) {
      case unformatted_item::integer:
        put_le(static_cast<std::uint32_t>(item.i), 4);
        break;
      case unformatted_item::real: {
        std::uint64_t bits;
        std::memcpy(&bits, &item.d, 8);
        put_le(bits, 8);
        break;
      }
      case unformatted_item::reals:
        for (double v : item.many) {
          std::uint64_t bits;
          std::memcpy(&bits, &v, 8);
          put_le(bits, 8);
        }
        break;
    }
  }
  std::uint32_t length = framed_length(record.size(), unit);
  put_length_field(u, length);
  put_bytes(u, record.data(), record.size());
  put_length_field(u, length);
  end_record(u);
}

void write_unformatted_record_streamed(std::int32_t unit, std::uint64_t payload_bytes,
                                       const payload_source& next_piece) {
  unit_connection& u = writable_unit(unit, unit_form::unformatted);
  std::uint32_t length = framed_length(payload_bytes, unit);
  put_length_field(u, length);
  flush_or_fail(u, statement_keyword::write);
  std::uint64_t remaining = payload_bytes;
  while (remaining > 0) {
    const std::span<const char> piece = next_piece();
    if (piece.empty() || piece.size() > remaining) programming_error("payload piece of a wrong size", unit);
    std::size_t written = 0;
    if (int err = platform::write_bytes(u.handle, piece.data(), piece.size(), &written)) {
      drop_unwritten(u, 0);
      fail_run_host(err, statement_keyword::write, unit);
    }
    u.out_position += piece.size();
    remaining -= piece.size();
  }
  put_length_field(u, length);
  end_record(u);
}

}  // namespace record_io
