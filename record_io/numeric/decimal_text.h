// Reading a decimal number: the one digit reader and the one exact fast path behind
// both double_from_text and the plain-values scanner, inline so that the scanner
// converts a value in the same pass that finds its end.
//
// read_written_digits(first, last) reads, from `first` (just after any sign), the
// longest part of [first, last) of the form digits, point, digits, exponent (every
// part optional; the exponent is a letter E, e, D or d, an optional sign and digits,
// or a sign and digits straight after the digits). It returns where each part ends
// and every digit taken into a 64-bit integer modulo 2^64:
//   "123.4500 " -> integer digits "123", fraction digits "4500", exponent 0, end at ' '
//   "1.5-3x"    -> "1", "5", exponent -3, end at x
//   ".5E+2"     -> "", "5", exponent 2
//   "E5"        -> nothing taken, exponent 5 ("e", "+", "" -> exponent 0)
// Exponent digits saturate at 2147483647. Never fails.
//
// double_from_digits(first, digits, negative) is the value of what was read:
//   - when there are at most 19 digits, their integer is below 2^53 and the decimal
//     exponent (written exponent less the fraction digits) lies in [-22, 22] with a
//     written exponent of at most 22, one IEEE division or multiplication of exact
//     operands: the correctly rounded value;
//   - otherwise the general steps: the digits go into a significand M and a decimal
//     exponent e (value = M * 10^e) by the room rule below, then double_from_decimal.
// The two agree wherever the first applies: trailing fraction zeros, which the room
// rule holds back, only move e within [-22, 22], where both ways round once.
//
// The room rule: M is an unsigned 64-bit integer that never wraps. An integer digit d
// is taken as M = M*10 + d when that is at most 2^64-1, else it is dropped and e grows
// by one. Fraction zeros are held back until a nonzero digit follows (trailing zeros
// change nothing); each fraction digit taken lowers e by one, and the first one that
// does not fit ends the fraction (it and every later fraction digit are dropped).
//
// double_from_decimal(M, e, negative): zero with the sign when M is 0; otherwise M
// truncated to 53 bits (T), times or divided by the powering's 10^|e| (infinite from
// |e| = 309 on), one IEEE operation; for e <= -309 the correctly rounded T * 10^e.
//   (12345, -2, false) -> 123.45      (0, 400, true) -> -0.0
//   (25, -309, false)  -> 2.5e-308    (1, 309, false) -> inf
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "record_io/numeric/power_of_ten_table.h"
#include "record_io/numeric/value_characters.h"

namespace record_io {

// The written exponent at p, if one stands there: a letter E, e, D or d, or a bare
// sign, then an optional sign and digits, saturating at 2147483647 ("E-03" -> -3,
// "+5" -> 5, "d" -> 0). Moves p past it; 0 and p unmoved when none stands there.
inline std::int64_t parse_written_exponent(const char*& p, const char* last) {
  if (p == last) return 0;
  const char c = *p;
  const bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
  if (!letter && c != '+' && c != '-') return 0;
  if (letter) ++p;
  bool negative = false;
  if (p != last && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  constexpr std::int64_t exponent_limit = 2147483647;
  std::int64_t x = 0;
  for (; p != last && is_decimal_digit(*p); ++p) {
    x = x * 10 + (*p - '0');
    if (x > exponent_limit) x = exponent_limit;
  }
  return negative ? -x : x;
}

// What was read of a number from `first`: where it ends, every digit, how many, and
// the exponents. The general steps read the digits again from `first` (they are rare).
struct written_digits {
  const char* end = nullptr;           // just after the exponent
  std::uint64_t all_digits = 0;        // every digit, modulo 2^64
  std::ptrdiff_t digit_count = 0;      // integer and fraction digits
  std::int64_t written_exponent = 0;
  std::int64_t decimal_exponent = 0;   // written exponent less the fraction digits
};

inline written_digits read_written_digits(const char* first, const char* last) {
  written_digits w;
  std::uint64_t m = 0;
  const char* p = first;
  for (; p != last && is_decimal_digit(*p); ++p) m = m * 10u + static_cast<unsigned>(*p - '0');
  std::ptrdiff_t count = p - first;
  std::int64_t e = 0;
  if (p != last && *p == '.') {
    const char* const fraction = ++p;
    for (; p != last && is_decimal_digit(*p); ++p) m = m * 10u + static_cast<unsigned>(*p - '0');
    e = fraction - p;
    count += p - fraction;
  }
  w.written_exponent = parse_written_exponent(p, last);
  w.decimal_exponent = e + w.written_exponent;
  w.end = p;
  w.all_digits = m;
  w.digit_count = count;
  return w;
}

// T * 10^e correctly rounded, for e <= -309 (out of line: it is rare).
double tiny_decimal_value(double truncated, std::int64_t exponent);

// M with every bit below its 53 highest significant bits cleared, as a double.
inline double truncated_significand(std::uint64_t m) {
  const int width = std::bit_width(m);
  if (width > 53) m = (m >> (width - 53)) << (width - 53);
  return static_cast<double>(m);
}

inline double double_from_decimal(std::uint64_t m, std::int64_t e, bool negative) {
  double r;
  if (m == 0) {
    r = 0.0;
  } else {
    const double t = truncated_significand(m);
    if (e == 0) {
      r = t;
    } else if (e > 0) {
      r = e < power_of_ten_count ? t * power_of_ten[e] : std::numeric_limits<double>::infinity();
    } else if (e > -power_of_ten_count) {
      r = t / power_of_ten[-e];
    } else {
      r = tiny_decimal_value(t, e);
    }
  }
  return negative ? -r : r;
}

// The general steps of double_from_digits, reading the digits in [first, end) again
// (out of line: most values take the fast path; scalars, so that nothing of the fast
// path has to wait in memory for it).
double double_by_room_rule(const char* first, const char* end, std::int64_t written_exponent, bool negative);

inline double double_from_digits(const char* first, const written_digits& w, bool negative) {
  const std::int64_t e = w.decimal_exponent;
  if (w.digit_count <= 19 && w.all_digits < (std::uint64_t{1} << 53) && e >= -22 && w.written_exponent <= 22)
      [[likely]] {
    const double t53 = static_cast<double>(w.all_digits);
    const double v = e < 0 ? t53 / power_of_ten[-e] : t53 * power_of_ten[e];
    return negative ? -v : v;
  }
  return double_by_room_rule(first, w.end, w.written_exponent, negative);
}

// The quiet NaN of a text that starts with N or n: high word 7FFF0000, low FFFFFFFF.
inline double text_nan(bool negative) {
  return std::bit_cast<double>(negative ? 0xFFFF0000FFFFFFFFu : 0x7FFF0000FFFFFFFFu);
}

}  // namespace record_io
