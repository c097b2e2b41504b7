#include "record_io/input_window.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "record_io/host/workers.h"
#include "record_io/run_settings.h"

namespace record_io {

namespace {

constexpr std::size_t input_capacity = 4 * 1024 * 1024;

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
  stop_if_asked(statement_keyword::read, u.number);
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

}  // namespace record_io
