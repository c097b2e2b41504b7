#include "record_io/numeric/number_from_text.h"

#include <cstddef>
#include <limits>

#include "record_io/numeric/decimal_text.h"

namespace record_io {

namespace {

constexpr bool is_sign(char c) { return c == '+' || c == '-'; }

// Characters that may stand in a real value besides digits: signs, the point and the
// exponent letters. Compared one by one: a NUL byte is none of them.
constexpr bool is_real_punctuation(char c) {
  return is_sign(c) || c == '.' || c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

}  // namespace

bool is_integer_text(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && is_sign(text[i])) ++i;
  for (; i < text.size(); ++i) {
    if (!is_decimal_digit(text[i])) return false;
  }
  return true;
}

bool is_real_text(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && is_sign(text[i])) ++i;
  if (i < text.size()) {
    const char c = text[i];
    if (c == 'I' || c == 'i' || c == 'N' || c == 'n') return true;
  }
  for (char c : text) {
    if (!is_decimal_digit(c) && !is_real_punctuation(c)) return false;
  }
  return true;
}

std::int32_t integer_from_text(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && is_sign(text[i])) {
    negative = text[i] == '-';
    ++i;
  }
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
  while (p != last && (*p == ' ' || *p == '\t')) ++p;
  bool negative = false;
  if (p != last && is_sign(*p)) {
    negative = *p == '-';
    ++p;
  }
  if (p != last) {
    const char c = *p;
    if (c == 'I' || c == 'i') {
      return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (c == 'N' || c == 'n') return text_nan(negative);
  }
  return double_from_digits(p, read_written_digits(p, last), negative);
}

}  // namespace record_io
