// The two halves of double_from_text, inline so that the grid scanner converts a
// value in the same pass that finds its end.
//
// parse_decimal_text(first, last) reads the longest leading part of [first, last)
// that has the form: blanks or tabs, sign, digits, point, digits, exponent (every
// part optional; the exponent is a letter E, e, D or d, an optional sign and digits,
// or a sign and digits straight after the digits). It returns the significand M,
// the decimal exponent e (value = M * 10^e), the sign and where the form ended:
//   "123.4500"  -> M 12345,  e -2, end after the last 0
//   "1.5-3x"    -> M 15,     e -4, end at x
//   "-.0"       -> M 0,      e 0,  negative
//   "+Infinity" -> kind infinity, end after the I (nothing after it is looked at)
//   "nan"       -> kind nan, end after the n
// M is an unsigned 64-bit integer that never wraps. An integer digit d is taken as
// M = M*10 + d when that is at most 2^64-1, else it is dropped and e grows by one.
// Fraction zeros are held back until a nonzero digit follows (trailing zeros change
// nothing); each fraction digit taken lowers e by one, and the first one that does
// not fit ends the fraction (it and every later fraction digit are dropped).
// Exponent digits saturate at 2147483647. Never fails.
//
// double_from_decimal(M, e, negative): zero with the sign when M is 0; otherwise M
// truncated to 53 bits (T), times or divided by the powering's 10^|e| (infinite from
// |e| = 309 on), one IEEE operation; for e <= -309 the correctly rounded T * 10^e.
//   (12345, -2, false) -> 123.45      (0, 400, true) -> -0.0
//   (25, -309, false)  -> 2.5e-308    (1, 309, false) -> inf
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

#include "record_io/numeric/power_of_ten_table.h"

namespace record_io {

struct decimal_text {
  enum kind_type : std::uint8_t { number, infinity, nan };
  std::uint64_t significand = 0;
  std::int64_t exponent = 0;
  bool negative = false;
  kind_type kind = number;
  const char* end = nullptr;
};

// The largest M for which M*10 + d cannot pass 2^64-1 for any digit d.
constexpr std::uint64_t significand_room_limit = 0x1999999999999999u;  // (2^64-1) / 10

constexpr bool significand_has_room(std::uint64_t m, unsigned digit) {
  return m < significand_room_limit || (m == significand_room_limit && digit <= 5u);
}

constexpr bool is_decimal_digit(char c) { return static_cast<unsigned char>(c - '0') < 10u; }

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

inline decimal_text parse_decimal_text(const char* p, const char* last) {
  decimal_text r;
  while (p != last && (*p == ' ' || *p == '\t')) ++p;
  if (p != last && (*p == '+' || *p == '-')) {
    r.negative = *p == '-';
    ++p;
  }
  if (p != last) {
    const char c = *p;
    if (c == 'I' || c == 'i') {
      r.kind = decimal_text::infinity;
      r.end = p + 1;
      return r;
    }
    if (c == 'N' || c == 'n') {
      r.kind = decimal_text::nan;
      r.end = p + 1;
      return r;
    }
  }
  std::uint64_t m = 0;
  std::int64_t e = 0;
  for (; p != last && is_decimal_digit(*p); ++p) {
    const unsigned d = static_cast<unsigned>(*p - '0');
    if (significand_has_room(m, d)) [[likely]] {
      m = m * 10u + d;
    } else {
      ++e;
    }
  }
  if (p != last && *p == '.') {
    ++p;
    std::int64_t pending_zeros = 0;
    bool full = false;
    for (; p != last && is_decimal_digit(*p); ++p) {
      const unsigned d = static_cast<unsigned>(*p - '0');
      if (full) continue;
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
      if (pending_zeros == 0 && significand_has_room(m, d)) [[likely]] {
        m = m * 10u + d;
        --e;
      } else {
        full = true;
      }
    }
  }
  e += parse_written_exponent(p, last);
  r.significand = m;
  r.exponent = e;
  r.end = p;
  return r;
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

// The quiet NaN of a text that starts with N or n: high word 7FFF0000, low FFFFFFFF.
inline double text_nan(bool negative) {
  return std::bit_cast<double>(negative ? 0xFFFF0000FFFFFFFFu : 0x7FFF0000FFFFFFFFu);
}

inline double double_from_decimal(const decimal_text& d) {
  switch (d.kind) {
    case decimal_text::infinity:
      return d.negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    case decimal_text::nan:
      return text_nan(d.negative);
    case decimal_text::number:
      break;
  }
  return double_from_decimal(d.significand, d.exponent, d.negative);
}

}  // namespace record_io
