/*
 * Copies bytes for a terminal, writing TAB, CR and every byte outside printable ASCII as a visible
 * escape instead of the byte itself.
 */
#include "record_io/terminal_text.h"

#include <cstdio>

namespace record_io {

std::string shown_on_terminal(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\t') {
      text += "\\t";
    } else if (b == '\r') {
      text += "\\r";
    } else if (b < 0x20 || b > 0x7E) {
      // Room for the four characters of \xNN plus the terminating zero that snprintf writes.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      text += hex;
    } else {
      text.push_back(c);
    }
  }
  return text;
}

}  // namespace record_io
