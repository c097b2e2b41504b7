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

struct sse41_reader {
  static const char* skip_separators(const char* p, const char* last, const char*& record_start) {
    if (last - p < 16) return p;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
    const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    const int passed = std::countr_zero(~(blanks | lfs));  // 0 .. 16
    const unsigned lfs_passed = lfs & ((1u << passed) - 1u);
    if (lfs_passed != 0) record_start = p + std::bit_width(lfs_passed);
    return p + passed;
  }

  static written_digits read_digits(const char* first, const char* last) {
    if (last - first < 16) return read_written_digits(first, last);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i values = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
    const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(is_digit));  // bit 16 up set
    const int integer = std::countr_zero(others);
    if (integer == 16) return read_written_digits(first, last);
    int fraction = 0;
    const char* end = first + integer;
    if (*end == '.') {
      fraction = std::countr_zero(others >> (integer + 1));
      if (integer + 1 + fraction >= 16) return read_written_digits(first, last);
      end += 1 + fraction;
    }
    const int count = integer + fraction;
    // The digits side by side (the point taken out), then moved to the top lanes, zeros
    // below them: 16 digits d0..d15 whose integer four multiply-adds build.
    const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i after_point = _mm_cmpgt_epi8(lane, _mm_set1_epi8(static_cast<char>(integer - 1)));
    const __m128i joined = _mm_blendv_epi8(values, _mm_srli_si128(values, 1), after_point);
    const __m128i placed = _mm_shuffle_epi8(joined, _mm_add_epi8(lane, _mm_set1_epi8(static_cast<char>(count - 16))));
    const __m128i pairs = _mm_maddubs_epi16(placed, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
    const __m128i eights = _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
    const std::uint64_t high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
    const std::uint64_t low = static_cast<std::uint32_t>(_mm_extract_epi32(eights, 1));

    written_digits w;
    w.all_digits = high * 100000000u + low;
    w.digit_count = count;
    w.written_exponent = written_exponent_at(end, last);
    w.decimal_exponent = w.written_exponent - fraction;
    w.end = end;
    return w;
  }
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
