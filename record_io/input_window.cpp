#include "record_io/input_window.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "record_io/decompressed_input.h"
#include "record_io/host/workers.h"

namespace record_io {

namespace {

unit_connection& formatted_unit(std::int32_t unit) {
  unit_connection& u = connected_unit(unit);
  if (u.form != unit_form::formatted) programming_error("text READ on an unformatted unit", unit);
  return u;
}

// Reads `room` bytes at the unit's file position, in as many parts as there are
// workers when the read is large, each part on a core of its own. Returns the bytes
// read in one piece from the position (fewer than room only at the end of the file).
std::size_t read_in_parts(unit_connection& u, char* into, std::size_t room) {
  constexpr std::size_t part_minimum = 512 * 1024;
  const int parts = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(u.settings.workers),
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

// Where the kept columns of a record are built: TABs expanded only as far as the kept
// columns reach, CRs dropped. Each pass of the loop takes at least the byte it starts
// at: a CR, a TAB that expands, or a run of characters kept as they are (a TAB among
// them when the tab width is 0).
class record_assembly {
 public:
  record_assembly(record_buffer& into, std::size_t columns, int tab) : into_(into), columns_(columns), tab_(tab) {
    into_.clear();
  }

  void add(const char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n && into_.size() < columns_;) {
      const char c = bytes[i];
      if (c == '\r') {
        ++i;
      } else if (expands(c)) {
        const std::size_t tab = static_cast<std::size_t>(tab_);
        const std::size_t blanks = tab - into_.size() % tab;
        into_.append(std::min(blanks, columns_ - into_.size()), ' ');
        ++i;
      } else {
        // A run of characters kept as they are, in one piece: bytes[i] and those after it.
        std::size_t j = i + 1;
        while (j < n && bytes[j] != '\r' && !expands(bytes[j])) ++j;
        into_.append(std::string_view(bytes + i, std::min(j - i, columns_ - into_.size())));
        i = j;
      }
    }
  }

 private:
  bool expands(char c) const { return c == '\t' && tab_ > 0; }

  record_buffer& into_;
  std::size_t columns_;
  int tab_;
};

// The window a unit starts with: the run's size, or, for a regular file that has less
// left than that, the rest of the file and one byte more (to whole pages), so that its end
// is seen without the window growing. A small file then costs no more memory than it
// holds and is read in one part; a file that grows meanwhile grows the window as a long
// value would.
void allocate_window(unit_connection& u) {
  constexpr std::uint64_t page = 4096;
  u.in_capacity = u.settings.windows.input;
  std::uint64_t size = 0;
  if (u.regular_file && platform::file_size(u.handle, size) == 0 && size >= u.in_position &&
      size - u.in_position < u.in_capacity) {
    const std::uint64_t wanted = (size - u.in_position + page) / page * page;
    u.in_capacity = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, u.in_capacity));
  }
  u.in_window = allocate_block(u.in_capacity, statement_keyword::read, u.number);
  u.in_data = u.in_window.get();
}

// The untaken bytes moved to the front of the unit's own window, from a lent piece (or
// from within the window): the window is taken, or grown, to hold them.
void move_into_own_window(unit_connection& u) {
  const std::size_t rest = u.in_fill - u.in_next;
  const char* const from = u.in_data + u.in_next;
  if (!u.in_window) allocate_window(u);
  block_ptr before;  // holds `from` until it is copied
  if (u.in_capacity < rest) {
    before = std::move(u.in_window);
    u.in_window = allocate_block(rest * 2, statement_keyword::read, u.number);
    u.in_capacity = rest * 2;
  }
  if (rest > 0) std::memmove(u.in_window.get(), from, rest);
  u.in_data = u.in_window.get();
  u.in_fill = rest;
  u.in_next = 0;
}

}  // namespace

void preload_window(unit_connection& u, std::span<const char> bytes) {
  if (bytes.empty()) return;
  allocate_window(u);
  std::memcpy(u.in_data, bytes.data(), bytes.size());
  u.in_fill = bytes.size();
  u.in_position = bytes.size();
}

void keep_window_apart(unit_connection& u) {
  if (u.in_data == nullptr || u.in_data == u.in_window.get()) return;
  const std::size_t held = u.in_fill;
  char* kept = held > 0 ? static_cast<char*>(platform::allocate(held)) : nullptr;
  if (kept != nullptr) std::memcpy(kept, u.in_data, held);
  // The window is now a block of exactly the bytes held (or none): the next refill, if
  // any, moves on from it as from a full window.
  u.in_window.reset(kept);
  u.in_capacity = kept != nullptr ? held : 0;
  u.in_data = kept;
  if (kept == nullptr) u.in_fill = u.in_next = 0;
}

input_window::input_window(std::int32_t unit)
    : u_(formatted_unit(unit)), progress_(u_, offset()) {
  u_.record_start = offset();
}

bool input_window::refill() {
  unit_connection& u = u_;
  if (u.decompressed && u.decompressed->threaded() && u.in_fill - u.in_next <= u.settings.windows.carried) {
    return refill_lent();
  }
  if (!u.in_window || u.in_data != u.in_window.get() || u.in_next > 0) move_into_own_window(u);
  if (u.in_fill == u.in_capacity) {
    // A value longer than the window: make room for more of it.
    std::size_t bigger = u.in_capacity * 2;
    block_ptr grown = allocate_block(bigger, statement_keyword::read, u.number);
    std::memcpy(grown.get(), u.in_data, u.in_fill);
    u.in_window = std::move(grown);
    u.in_data = u.in_window.get();
    u.in_capacity = bigger;
  }
  if (u.in_end) return false;
  stop_if_asked(statement_keyword::read, u.number);
  std::size_t got = 0;
  char* into = u.in_data + u.in_fill;
  const std::size_t room = u.in_capacity - u.in_fill;
  if (u.decompressed) {
    got = take_decompressed(u, {into, room});
  } else if (u.regular_file) {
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
  progress_.advance(offset());
  return true;
}

// The next piece of a compressed file's text, read where the ring has it, with the
// untaken rest carried in front of it.
bool input_window::refill_lent() {
  unit_connection& u = u_;
  const std::span<const char> rest = untaken();
  if (!u.in_end) {
    stop_if_asked(statement_keyword::read, u.number);
    const decompressed_input::lent piece = lend_decompressed(u, rest);
    u.in_position += piece.what.size;
    u.in_data = piece.bytes - rest.size();
    u.in_fill = rest.size() + piece.what.size;
    u.in_next = 0;
    if (piece.what.size > 0) {
      progress_.advance(offset());
      return true;
    }
    u.in_end = true;
  }
  // As a window that moves its untaken bytes to the front: the taken ones are no longer held.
  u.in_data += u.in_next;
  u.in_fill -= u.in_next;
  u.in_next = 0;
  return false;
}

void input_window::refill_in_record() {
  if (!refill()) fail_run(code::read_past_end_of_file, statement_keyword::read, u_.number);
}

std::string_view input_window::take_record(std::size_t columns) {
  u_.record_start = offset();
  const int tab = u_.settings.tab_width;
  std::size_t searched = 0;
  for (;;) {
    const std::span<const char> bytes = untaken();
    if (const char* lf = find_line_end(bytes.subspan(searched))) {
      // The whole record is in the window: a view of it unless its kept part holds a CR
      // or a TAB.
      const std::size_t length = static_cast<std::size_t>(lf - bytes.data());
      const std::size_t kept = std::min(length, columns);
      consume(length + 1);
      if (std::memchr(bytes.data(), '\r', kept) == nullptr &&
          (tab == 0 || std::memchr(bytes.data(), '\t', kept) == nullptr)) {
        return {bytes.data(), kept};
      }
      u_.assembled.fail_as(statement_keyword::read, u_.number);
      record_assembly(u_.assembled, columns, tab).add(bytes.data(), length);
      return u_.assembled.view();
    }
    // Longer than the window (a lent piece is never full: the next refill moves on
    // from it).
    if (u_.in_data && u_.in_data == u_.in_window.get() && bytes.size() == u_.in_capacity) {
      return assemble_record(columns);
    }
    searched = bytes.size();
    refill_in_record();
  }
}

// A record not wholly in the window: its kept columns are gathered piece by piece while
// the window moves on.
std::string_view input_window::assemble_record(std::size_t columns) {
  u_.assembled.fail_as(statement_keyword::read, u_.number);
  record_assembly assembly(u_.assembled, columns, u_.settings.tab_width);
  for (;;) {
    const std::span<const char> bytes = untaken();
    const char* lf = find_line_end(bytes);
    const std::size_t length = lf == nullptr ? bytes.size() : static_cast<std::size_t>(lf - bytes.data());
    assembly.add(bytes.data(), length);
    if (lf != nullptr) {
      consume(length + 1);
      return u_.assembled.view();
    }
    consume(length);
    refill_in_record();
  }
}

std::span<double> input_window::scan_scratch(std::size_t count) {
  if (count > u_.scan_scratch_count) {
    u_.scan_scratch.reset();
    u_.scan_scratch_count = 0;
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(double)) {
      fail_run(code::buffer_allocation_failed, statement_keyword::read, u_.number);
    }
    u_.scan_scratch = allocate_block(count * sizeof(double), statement_keyword::read, u_.number);
    u_.scan_scratch_count = count;
  }
  return {reinterpret_cast<double*>(u_.scan_scratch.get()), count};
}

std::string_view read_text_record(std::int32_t unit) {
  return input_window(unit).take_record(std::numeric_limits<std::size_t>::max());
}

}  // namespace record_io
