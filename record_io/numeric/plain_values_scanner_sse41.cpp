#include "record_io/numeric/plain_values_scanner_sse41.h"

#include "record_io/numeric/decimal_text.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <bit>
#include <cstdint>

// Everything from here on may use SSE4.1; what the headers above define stays
// baseline x86-64, so no shared inline code is built with it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse4.1"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse4.1")
#endif

#include "record_io/numeric/plain_values_loop.h"

namespace record_io {

namespace {

// The exponent at p: when p[0..4] lies in the range, the common form (a letter, a sign,
// two digits, then no digit) read at once, any other by parse_written_exponent.
inline std::int64_t written_exponent_at(const char*& p, const char* last) {
  if (last - p < 5) return parse_written_exponent(p, last);
  const char letter = static_cast<char>(p[0] | 0x20);
  if ((letter == 'e' || letter == 'd') && is_sign(p[1]) && is_decimal_digit(p[2]) && is_decimal_digit(p[3]) &&
      !is_decimal_digit(p[4])) {
    const std::int64_t x = (p[2] - '0') * 10 + (p[3] - '0');
    const bool negative = p[1] == '-';
    p += 4;
    return negative ? -x : x;
  }
  return parse_written_exponent(p, last);
}

inline bool is_separator(char c) { return c == ' ' || c == '\n'; }

// The digits of 16 bytes from `first` as one integer: `integer` digits, then (when
// fraction_start is integer + 1) a point, then `fraction` digits; count = integer +
// fraction is at most 15. The digits side by side (the point taken out), then moved to the
// top lanes, zeros below them: 16 digits d0..d15 whose integer four multiply-adds build.
inline std::uint64_t digits_as_integer(__m128i values, int integer, int count) {
  const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i after_point = _mm_cmpgt_epi8(lane, _mm_set1_epi8(static_cast<char>(integer - 1)));
  const __m128i joined = _mm_blendv_epi8(values, _mm_srli_si128(values, 1), after_point);
  const __m128i placed = _mm_shuffle_epi8(joined, _mm_add_epi8(lane, _mm_set1_epi8(static_cast<char>(count - 16))));
  const __m128i pairs = _mm_maddubs_epi16(placed, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  const __m128i eights = _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
  const std::uint64_t high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
  const std::uint64_t low = static_cast<std::uint32_t>(_mm_extract_epi32(eights, 1));
  return high * 100000000u + low;
}

// The shape of a value's digits: integer digits, point, fraction digits, fewer than 16
// bytes in all. It holds for the 16 bytes from `first` when their non-digit map `others`
// has the same non-digits at the same places up to the end of the digits (the point, if
// any, and the byte after the digits), and a point where the shape has one.
struct digits_shape {
  unsigned mask = 0;    // bits 0 .. length of the non-digit map that the shape fixes
  unsigned others = 1;  // what they must be (no map matches a shape never set)
  int integer = 0;
  int fraction = 0;
  int length = 0;
  bool point = false;

  bool holds(const char* first, unsigned map) const {
    return (map & mask) == others && (first[integer] == '.') == point;
  }
};

// A value's digits and exponent from 16 bytes, with the last two shapes of
// digits seen remembered. Grid text repeats one shape or two (a writer that leaves out
// the zero before the point now and then), so the end of the digits, and with it the start
// of the next value, follows from a shape by a comparison the processor predicts, not from
// the digits' classification: the steps from one value to the next need not wait for it.
class sse41_reader {
 public:
  // One blank or LF before a value, or two, are left to the loop's byte steps (the common
  // case, predicted); a longer run is passed with one load.
  static const char* skip_separators(const char* p, const char* last, const char*& record_start) {
    if (last - p < 16 || !(is_separator(p[0]) && is_separator(p[1]) && is_separator(p[2]))) return p;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
    const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    const int passed = std::countr_zero(~(blanks | lfs));  // 0 .. 16
    const unsigned lfs_passed = lfs & ((1u << passed) - 1u);
    if (lfs_passed != 0) record_start = p + std::bit_width(lfs_passed);
    return p + passed;
  }

  written_digits read_digits(const char* first, const char* last) {
    if (last - first < 16) return read_written_digits(first, last);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i values = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
    const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(is_digit));  // bit 16 up set
    if (latest_.holds(first, others)) [[likely]] return digits_of_shape(first, last, values, latest_);
    if (before_.holds(first, others)) return digits_of_shape(first, last, values, before_);
    return read_new_shape(first, last, values, others);
  }

 private:
  static written_digits digits_of_shape(const char* first, const char* last, __m128i values, const digits_shape& s) {
    written_digits w;
    w.all_digits = digits_as_integer(values, s.integer, s.integer + s.fraction);
    w.digit_count = s.integer + s.fraction;
    const char* end = first + s.length;
    w.written_exponent = written_exponent_at(end, last);
    w.decimal_exponent = w.written_exponent - s.fraction;
    w.end = end;
    return w;
  }

  // The digits of a value of neither shape remembered, by the map; its shape becomes the
  // latest when the vector steps can read it (fewer than 16 bytes of digits and point).
  [[gnu::noinline]] written_digits read_new_shape(const char* first, const char* last, __m128i values,
                                                  unsigned others) {
    const int integer = std::countr_zero(others);
    if (integer == 16) return read_written_digits(first, last);
    digits_shape s;
    s.integer = integer;
    s.point = first[integer] == '.';
    s.fraction = s.point ? std::countr_zero(others >> (integer + 1)) : 0;
    s.length = integer + (s.point ? 1 + s.fraction : 0);
    if (s.length >= 16) return read_written_digits(first, last);
    s.mask = (2u << s.length) - 1u;
    s.others = (s.point ? 1u << integer : 0u) | 1u << s.length;
    before_ = latest_;
    latest_ = s;
    return digits_of_shape(first, last, values, s);
  }

  digits_shape latest_;
  digits_shape before_;
};

}  // namespace

values_scan_result scan_plain_values_sse41(const char* first, const char* last, std::span<double> out) {
  return scan_plain_values_with<sse41_reader>(first, last, out);
}

}  // namespace record_io

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace record_io {

bool sse41_values_scanner_usable() { return __builtin_cpu_supports("sse4.1"); }

}  // namespace record_io

#else  // not x86-64: the scalar scanner under the same name, never chosen

namespace record_io {

bool sse41_values_scanner_usable() { return false; }

values_scan_result scan_plain_values_sse41(const char* first, const char* last, std::span<double> out) {
  return scan_plain_values_scalar(first, last, out);
}

}  // namespace record_io

#endif
