#include "record_io/numeric/number_from_text.h"

#include <cstddef>
#include <limits>

#include "record_io/numeric/decimal_text.h"

namespace record_io {

std::int32_t integer_from_text(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && is_sign(text[i])) {
    negative = text[i] == '-';
    ++i;
  }
  // Unsigned, so the wrap modulo 2^32 is defined: "2147483648" gives 2^31, which stays 2^31 after
  // negation and converts to INT32_MIN.
  std::uint32_t v = 0;
  for (; i < text.size() && is_decimal_digit(text[i]); ++i) {
    v = v * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  if (negative) v = 0u - v;
  return static_cast<std::int32_t>(v);  // modulo 2^32
}

double double_from_text(std::string_view text) {
  const char* p = text.data();
  const char* const last = p + text.size();
  while (p != last && is_blank(*p)) ++p;
  bool negative = false;
  if (p != last && is_sign(*p)) {
    negative = *p == '-';
    ++p;
  }
  if (p != last) {
    const char c = *p;
    // Only this one letter decides, so "Ixyz" is infinity and nothing after it is read.
    if (c == 'I' || c == 'i') {
      return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (c == 'N' || c == 'n') return text_nan(negative);
  }
  // p already lies past the sign, which reaches the conversion only through negative, so "-0"
  // keeps its sign bit.
  return double_from_digits(p, read_written_digits(p, last), negative);
}

}  // namespace record_io
