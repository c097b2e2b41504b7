#include "record_io/numeric/integer_digits.h"

#include <algorithm>

namespace record_io {

integer_digits decimal_integer(std::int32_t v) {
  // Digits from the right; the magnitude of INT32_MIN needs the unsigned type.
  char reversed[10];
  std::size_t count = 0;
  std::uint32_t magnitude = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  do {
    reversed[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  integer_digits out;
  if (v < 0) out.chars[out.size++] = '-';
  out.size = static_cast<std::size_t>(std::reverse_copy(reversed, reversed + count, out.chars + out.size) - out.chars);
  return out;
}

}  // namespace record_io
