// A 32-bit integer in decimal: no blank, no leading zero, '-' first when negative.
//
// decimal_integer(v) -> its characters (at most 11):
//   0 -> "0"     7 -> "7"     1000 -> "1000"     -5 -> "-5"
//   2147483647 -> "2147483647"     -2147483648 -> "-2147483648"
// Never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace record_io {

struct integer_digits {
  char chars[11];
  std::size_t size = 0;
  std::string_view view() const { return {chars, size}; }
};

integer_digits decimal_integer(std::int32_t v);

}  // namespace record_io
