#include "record_io/numeric/number_from_text.h"

#include <charconv>
#include <system_error>

#include "record_io/numeric/decimal_text.h"

namespace record_io {

std::int32_t integer_from_text(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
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
  return double_from_decimal(parse_decimal_text(text.data(), text.data() + text.size()));
}

double tiny_decimal_value(double truncated, std::int64_t exponent) {
  // truncated < 2^64 < 10^20, so below 10^-345 the value is under half the least
  // subnormal and rounds to zero.
  if (exponent < -400) return 0.0;
  // T is an integer below 2^64, so its decimal digits are exact.
  char text[48];
  char* end = std::to_chars(text, text + 24, static_cast<std::uint64_t>(truncated)).ptr;
  *end++ = 'e';
  end = std::to_chars(end, text + sizeof text, exponent).ptr;
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(text, end, value);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) return 0.0;  // only underflow is possible
  return value;
}

}  // namespace record_io
