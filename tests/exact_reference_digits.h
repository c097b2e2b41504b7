// The exact reference for decimal digits and F fields, shared by the tests and the
// fuzz target. Built from exact integer arithmetic:
//   - scale(x): |x| scaled towards [1, 10) by the same double operations the digits
//     are defined with, and its exponent r;
//   - first_17(y): floor(y * 10^16) from y's significand in 128-bit integers;
//   - reference_digits(x, n, mode): the 20 characters and r, rounded as one integer
//       (1.5, 3, fraction) -> "15000000000000000000", r = 1
//   - exact_rounding(x, kept), 1 <= |x| < 10: the first `kept` digits of |x| rounded
//     half away from zero, r = 1 (2 when the rounding reaches 10);
//   - reference_f(x, w, d, reference_f_integer(x, d)): the fw.d field from the rounded
//     value as one integer N = value * 10^d; only for |x| < 1e13 and 0 <= d <= 5, so
//     that N fits 64 bits.
// Every double is accepted by reference_digits (NaN, infinity, subnormals); nothing
// here fails.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "record_io/numeric/decimal_digits.h"

namespace exact_reference {

__extension__ typedef unsigned __int128 u128;

using record_io::digits_mode;

inline std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }

inline std::uint64_t power10(int e) {
  std::uint64_t p = 1;
  while (e-- > 0) p *= 10;
  return p;
}

inline std::string digits_of(std::uint64_t v, int width) {
  std::string text(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i, v /= 10) text[static_cast<std::size_t>(i)] = static_cast<char>('0' + v % 10);
  return text;
}

// |x| scaled towards [1, 10) by the prescribed double operations, with its exponent r.
struct scaled_value {
  double y;
  int r;
};

inline scaled_value scale(double x) {
  const int biased = static_cast<int>(bits_of(x) >> 52 & 0x7ff);
  const std::int32_t k = (static_cast<std::int32_t>(biased - 1023) * 19728) >> 16;
  const int m = k < 0 ? -k : k;
  double y = std::fabs(x);
  if (m != 0) {
    // Squares for every bit but the highest go into acc; the highest square comes last.
    const int top = std::bit_width(static_cast<unsigned>(m)) - 1;
    double base = 10.0, acc = 1.0;
    for (int i = 0; i < top; ++i) {
      if ((m >> i) & 1) acc = acc * base;
      base = base * base;
    }
    const double p = base * acc;
    y = k > 0 ? y / p : y * p;
  }
  if (y >= 10.0) return {y / 10.0, k + 2};
  return {y, k + 1};
}

// floor(y * 10^16) exactly: the first 17 digits of y, for 0.5 <= y < 16.
inline std::uint64_t first_17(double y) {
  const std::uint64_t bits = bits_of(y);
  const int exponent = static_cast<int>(bits >> 52) - 1023;
  const u128 significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  return static_cast<std::uint64_t>(significand * power10(16) >> (52 - exponent));
}

struct reference_result {
  std::string d;  // 20 characters
  int r;
};

// The rounding of the definition, on the 17-digit number t: with m = min(p + 1, 17)
// the digits before position m - 1 as one integer go up by one when digit m - 1 is
// 5 or more; that digit becomes 0 and the digits after it stay.
inline reference_result round_digits(std::uint64_t t, int r, int p) {
  if (p < 0) return {digits_of(t, 17) + "000", r};
  const int m = p + 1 < 17 ? p + 1 : 17;
  const std::uint64_t tail_scale = power10(17 - m);
  std::uint64_t head = t / (tail_scale * 10);
  const std::uint64_t decider = t / tail_scale % 10;
  const std::uint64_t tail = t % tail_scale;
  std::string front;  // digits 0 .. m-1
  if (decider < 5) {
    front = digits_of(head, m - 1) + static_cast<char>('0' + decider);
  } else if (head + 1 == power10(m - 1)) {
    front = std::string(static_cast<std::size_t>(m), '0');
    front[0] = '1';
    ++r;
  } else {
    front = digits_of(head + 1, m - 1) + "0";
  }
  std::string d = front + (m < 17 ? digits_of(tail, 17 - m) : "") + "000";
  if (m == 17) d[16] = '0';
  return {d, r};
}

inline reference_result reference_digits(double x, int n, digits_mode mode) {
  const std::uint64_t bits = bits_of(x);
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  if (biased == 0x7ff) return {std::string(bits << 12 != 0 ? "NaN" : "INF").append(17, ' '), 0};
  if (biased == 0) return {std::string(20, '0'), 0};
  const scaled_value s = scale(x);
  return round_digits(first_17(s.y), s.r, mode == digits_mode::fraction ? n + s.r : n);
}

// For 1 <= |x| < 10: the first `kept` digits of |x| rounded half away from zero, and
// the exponent (2 when the rounding reaches 10).
inline reference_result exact_rounding(double x, int kept) {
  const std::uint64_t bits = bits_of(x);
  const int shift = 52 - (static_cast<int>(bits >> 52 & 0x7ff) - 1023);
  const u128 significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const u128 twice = 2 * significand * power10(kept - 1) + (u128{1} << shift);
  const std::uint64_t rounded = static_cast<std::uint64_t>(twice >> (shift + 1));
  if (rounded == power10(kept)) return {std::string("1").append(static_cast<std::size_t>(kept - 1), '0'), 2};
  return {digits_of(rounded, kept), 1};
}

// fw.d from the value rounded to d decimals, as the integer N = value * 10^d.
inline std::string reference_f(double x, int w, int d, std::uint64_t n) {
  const bool minus = std::signbit(x) && x != 0.0;
  const int room = w - (minus ? 1 : 0);
  std::string body;
  if (n == 0) {
    // Zero: never a sign, but the leading zero only if a sign would fit as well.
    body = std::string(room >= d + 2 ? "0." : ".").append(static_cast<std::size_t>(d), '0');
    return std::string(static_cast<std::size_t>(w) - body.size(), ' ') + body;
  }
  const std::uint64_t whole = n / power10(d);
  const std::string fraction = digits_of(n % power10(d), d);
  if (whole != 0) {
    body = std::to_string(whole) + "." + fraction;
  } else {
    body = std::string(room >= d + 2 ? "0." : ".").append(fraction);
  }
  if (static_cast<int>(body.size()) > room) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(room) - body.size(), ' ') + (minus ? "-" : "") + body;
}

// N for fw.d by the definition: the 17 digits of y rounded at p = d + r.
inline std::uint64_t reference_f_integer(double x, int d) {
  const scaled_value s = scale(x);
  const int p = d + s.r;
  if (p < 0) return 0;
  const int m = p + 1 < 17 ? p + 1 : 17;
  const std::uint64_t t = first_17(s.y);
  const std::uint64_t head = t / power10(17 - m + 1);
  const std::uint64_t decider = t / power10(17 - m) % 10;
  return (head + (decider >= 5 ? 1 : 0)) * power10(p - (m - 1));
}

}  // namespace exact_reference
