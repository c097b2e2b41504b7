#include "record_io/numeric/grid_scanner.h"

#include <cstddef>
#include <cstdint>

#include "record_io/numeric/decimal_text.h"

namespace record_io {

grid_scan_result scan_plain_values(const char* first, const char* last, std::span<double> out) {
  grid_scan_result r;
  const char* p = first;
  double* const begin = out.data();
  double* const end = begin + out.size();
  double* to = begin;
  const auto finish = [&](grid_scan_stop reason, const char* stop) {
    r.converted = static_cast<std::size_t>(to - begin);
    r.stop = stop;
    r.reason = reason;
    return r;
  };
  if (to == end) return finish(grid_scan_stop::filled, p);
  for (;;) {
    // Blanks and record ends between values.
    for (;;) {
      if (p == last) return finish(grid_scan_stop::end_of_range, p);
      const char c = *p;
      if (c == ' ') {
        ++p;
      } else if (c == '\n') {
        r.record_start = ++p;
      } else if (c == '\r') {
        if (p + 1 == last) return finish(grid_scan_stop::end_of_range, p);
        if (p[1] != '\n') return finish(grid_scan_stop::irregular, p);
        p += 2;
        r.record_start = p;
      } else {
        break;
      }
    }
    const char* const value = p;
    char c = *p;
    bool negative = false;
    if (c == '-' || c == '+') {
      negative = c == '-';
      if (++p == last) return finish(grid_scan_stop::end_of_range, value);
      c = *p;
    }
    if (!(is_decimal_digit(c) || c == '.')) return finish(grid_scan_stop::irregular, value);
    // Every digit goes into m at once (wrapping is harmless: such values take the
    // general route below).
    std::uint64_t m = 0;
    const char* q = p;
    for (; q != last && is_decimal_digit(*q); ++q) m = m * 10u + static_cast<unsigned>(*q - '0');
    std::ptrdiff_t digits = q - p;
    std::int64_t e = 0;  // every fraction digit counted, trailing zeros too
    if (q != last && *q == '.') {
      const char* const fraction = ++q;
      for (; q != last && is_decimal_digit(*q); ++q) m = m * 10u + static_cast<unsigned>(*q - '0');
      e = fraction - q;
      digits += q - fraction;
    }
    const std::int64_t exponent = parse_written_exponent(q, last);
    e += exponent;
    if (q == last) return finish(grid_scan_stop::end_of_range, value);
    const char t = *q;
    if (t != ' ' && t != '\n') {
      if (t != '\r') return finish(grid_scan_stop::irregular, value);
      if (q + 1 == last) return finish(grid_scan_stop::end_of_range, value);
      if (q[1] != '\n') return finish(grid_scan_stop::irregular, value);
    }
    double v;
    if (digits <= 19 && m < (std::uint64_t{1} << 53) && e >= -22 && exponent <= 22) [[likely]] {
      // The steps hold trailing fraction zeros back, so their decimal exponent lies
      // between e and the written exponent. Within [-22, 22] both ways multiply or
      // divide exact operands once, and so both give the correctly rounded value.
      const double t53 = static_cast<double>(m);
      v = e < 0 ? t53 / power_of_ten[-e] : t53 * power_of_ten[e];
      if (negative) v = -v;
    } else {
      v = double_from_decimal(parse_decimal_text(value, q));
    }
    p = q;
    *to++ = v;
    if (to == end) return finish(grid_scan_stop::filled, p);
  }
}

}  // namespace record_io
