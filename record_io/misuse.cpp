/*
 * Builds one message line in a fixed stack buffer (the prefix, the caller's text cut to 240
 * characters, and an optional unit number), writes it to standard error, then ends the process
 * abnormally.
 */
#include "record_io/misuse.h"

#include <algorithm>
#include <cstring>

#include "record_io/host/platform.h"
#include "record_io/host/process.h"
#include "record_io/numeric/field_editing.h"

namespace record_io {

void programming_error(std::string_view what, std::optional<std::int32_t> unit) {
  // Built in place: a programming error may meet a process short of memory.
  char line[320];
  std::size_t used = 0;
  auto put = [&](std::string_view text) {
    const std::size_t n = std::min(text.size(), sizeof line - used);
    std::memcpy(line + used, text.data(), n);
    used += n;
  };
  put("record layer misuse: ");
  put(what.substr(0, 240));
  if (unit) {
    char digits[11];
    edit_i(digits, *unit);
    const std::string_view number(digits, sizeof digits);
    put(" (unit ");
    // edit_i right-justifies in 11 columns, enough for -2147483648, so the leading blanks are
    // dropped: 11 gives "11".
    put(number.substr(number.find_first_not_of(' ')));
    put(")");
  }
  put("\n");
  (void)platform::write_bytes(platform::standard_error(), line, used);
  platform::end_abnormally();
}

}  // namespace record_io
