// The console (the default unit): one write a record, CR LF included.
#include <algorithm>
#include <cstring>

#include "record_io/output_window.h"

namespace record_io {

void write_console(std::string_view chars) {
  stop_if_asked(statement_keyword::write, default_unit);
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

}  // namespace record_io
