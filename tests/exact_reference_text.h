// The exact reference for number texts, shared by the tests and the fuzz target.
//
// reference_value(text) -> the double the text conversion must give, built step by
// step from the definition with its own means:
//   "0.5" -> 0.5    "1.5-3" -> 0.0015    "1E308" -> 1e308 as ten squared and multiplied
//   in doubles (not the correctly rounded 1e308)    "nan" -> bits 7FFF0000FFFFFFFF
// Any bytes are accepted (a NUL ends the number like any other character); it never
// fails. reference_power(n) -> 10^n by binary powering with every product rounded to
// 53 bits and an unlimited exponent; to_double() gives infinity above the range.
//
// How: an exact reference, written from the definition step by step with its own
// means: 128-bit arithmetic for the room test and the powering, a significand
// and an unlimited binary exponent for every product, and the C library's
// correctly rounding strtod for the one path that asks for correct rounding.

#pragma once

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace exact_reference {

__extension__ typedef unsigned __int128 u128;

// A positive number sig * 2^exp with sig of exactly 53 bits.
struct wide_double {
  std::uint64_t sig;
  std::int64_t exp;
};

// Rounds x * 2^exp to 53 significant bits, nearest, ties to even.
inline wide_double round_to_53_bits(u128 x, std::int64_t exp) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  const int width = high != 0 ? 128 - std::countl_zero(high)
                              : 64 - std::countl_zero(static_cast<std::uint64_t>(x));
  if (width <= 53) return {static_cast<std::uint64_t>(x << (53 - width)), exp - (53 - width)};
  const int drop = width - 53;
  u128 kept = x >> drop;
  const u128 rest = x - (kept << drop);
  const u128 half = u128{1} << (drop - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  exp += drop;
  if (kept >> 53) {  // carried into a 54th bit
    kept >>= 1;
    ++exp;
  }
  return {static_cast<std::uint64_t>(kept), exp};
}

inline wide_double multiply(wide_double a, wide_double b) {
  return round_to_53_bits(u128{a.sig} * b.sig, a.exp + b.exp);
}

// 10^n by binary powering from the lowest bit, every product rounded to 53 bits.
inline wide_double reference_power(std::int64_t n) {
  if (n == 0) return round_to_53_bits(1, 0);
  wide_double a = round_to_53_bits(1, 0);
  wide_double b = round_to_53_bits(10, 0);
  std::uint64_t m = static_cast<std::uint64_t>(n);
  for (;;) {
    const bool bit = m & 1;
    m >>= 1;
    if (m == 0) break;
    if (bit) a = multiply(a, b);
    b = multiply(b, b);
  }
  return multiply(b, a);
}

inline double to_double(wide_double w) {
  // sig has 53 bits, so the value is below 2^(exp + 53); every power is >= 1.
  if (w.exp + 53 > 1024) return std::numeric_limits<double>::infinity();
  return std::ldexp(static_cast<double>(w.sig), static_cast<int>(w.exp));
}

struct reference_parts {
  int kind = 0;  // 0 number, 1 infinity, 2 nan
  bool negative = false;
  std::uint64_t m = 0;
  std::int64_t e = 0;
};

inline bool digit(char c) { return c >= '0' && c <= '9'; }

inline reference_parts reference_parse(const std::string& s) {
  reference_parts r;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return k < s.size() ? s[k] : '\0'; };
  while (at(i) == ' ' || at(i) == '\t') ++i;
  if (at(i) == '+' || at(i) == '-') r.negative = s[i++] == '-';
  if (at(i) == 'I' || at(i) == 'i') {
    r.kind = 1;
    return r;
  }
  if (at(i) == 'N' || at(i) == 'n') {
    r.kind = 2;
    return r;
  }
  const u128 max64 = ~std::uint64_t{0};
  const auto fits = [&](unsigned d) { return u128{r.m} * 10 + d <= max64; };
  while (digit(at(i))) {
    const unsigned d = static_cast<unsigned>(s[i++] - '0');
    if (fits(d)) {
      r.m = r.m * 10 + d;
    } else {
      r.e += 1;
    }
  }
  if (at(i) == '.') {
    ++i;
    long pending = 0;
    bool room = true;
    while (digit(at(i))) {
      const unsigned d = static_cast<unsigned>(s[i++] - '0');
      if (!room) continue;
      if (d == 0) {
        ++pending;
        continue;
      }
      while (pending > 0 && room) {
        if (fits(0)) {
          r.m *= 10;
          r.e -= 1;
          --pending;
        } else {
          room = false;
        }
      }
      if (room && fits(d)) {
        r.m = r.m * 10 + d;
        r.e -= 1;
      } else {
        room = false;
      }
    }
  }
  const char c = at(i);
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == '+' || c == '-') {
    if (!(c == '+' || c == '-')) ++i;
    bool minus = false;
    if (at(i) == '+' || at(i) == '-') minus = s[i++] == '-';
    std::int64_t x = 0;
    while (digit(at(i))) x = std::min<std::int64_t>(x * 10 + (s[i++] - '0'), 2147483647);
    r.e += minus ? -x : x;
  }
  return r;
}

inline double reference_value(const std::string& s) {
  const reference_parts p = reference_parse(s);
  if (p.kind == 1) return p.negative ? -HUGE_VAL : HUGE_VAL;
  if (p.kind == 2) return std::bit_cast<double>(p.negative ? 0xFFFF0000FFFFFFFFu : 0x7FFF0000FFFFFFFFu);
  double r;
  if (p.m == 0) {
    r = 0.0;
  } else {
    std::uint64_t m = p.m;
    int shift = 0;
    while (m >> 53) {
      m >>= 1;
      ++shift;
    }
    const double t = std::ldexp(static_cast<double>(m), shift);
    if (p.e == 0) {
      r = t;
    } else if (p.e > 0) {
      r = t * to_double(reference_power(p.e));
    } else if (p.e > -309) {
      r = t / to_double(reference_power(-p.e));
    } else {
      char text[64];
      std::snprintf(text, sizeof text, "%" PRIu64 "e%" PRId64, static_cast<std::uint64_t>(t), p.e);
      r = std::strtod(text, nullptr);
    }
  }
  return p.negative ? -r : r;
}

}  // namespace exact_reference
