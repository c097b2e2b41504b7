#include "record_io/numeric/decimal_text.h"

#include <charconv>
#include <system_error>

namespace record_io {

namespace {

// The largest M for which M*10 + d cannot pass 2^64-1 for any digit d.
constexpr std::uint64_t significand_room_limit = 0x1999999999999999u;  // (2^64-1) / 10

constexpr bool significand_has_room(std::uint64_t m, unsigned digit) {
  return m < significand_room_limit || (m == significand_room_limit && digit <= 5u);
}

}  // namespace

double double_by_room_rule(const char* first, const char* end, std::int64_t written_exponent, bool negative) {
  std::uint64_t m = 0;
  std::int64_t e = 0;
  const char* p = first;
  for (; p != end && is_decimal_digit(*p); ++p) {
    const unsigned d = static_cast<unsigned>(*p - '0');
    if (significand_has_room(m, d)) {
      m = m * 10u + d;
    } else {
      ++e;
    }
  }
  std::int64_t pending_zeros = 0;
  if (p != end && *p == '.') ++p;
  for (; p != end && is_decimal_digit(*p); ++p) {
    const unsigned d = static_cast<unsigned>(*p - '0');
    if (d == 0) {
      ++pending_zeros;
      continue;
    }
    if (m == 0) {  // zeros ahead of the first nonzero digit always fit
      e -= pending_zeros;
      pending_zeros = 0;
    }
    for (; pending_zeros > 0; --pending_zeros) {
      if (!significand_has_room(m, 0)) break;
      m *= 10u;
      --e;
    }
    if (pending_zeros != 0 || !significand_has_room(m, d)) break;  // the fraction is full
    m = m * 10u + d;
    --e;
  }
  return double_from_decimal(m, e + written_exponent, negative);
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
