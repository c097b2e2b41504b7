// The one loop of the plain-values scanner (plain_values_scanner.h), written once for
// every way of finding digits: `Reader` supplies
//   Reader::skip_separators(p, last, record_start) -> p moved past blanks and LFs that
//       it can see at once (any number, none included), record_start set to the byte
//       after the last LF it passed; it never moves past a CR, a TAB or `last`;
//   Reader::read_digits(first, last) -> exactly read_written_digits(first, last).
// The loop decides every stop itself, byte by byte, so two readers that keep these
// two promises give the same result, value bits, stop and record start alike.
// Included only by the files that instantiate it, each with a reader of its own.
#pragma once

#include <cstddef>
#include <span>

#include "record_io/numeric/decimal_text.h"
#include "record_io/numeric/plain_values_scanner.h"

namespace record_io {

template <class Reader>
values_scan_result scan_plain_values_with(const char* first, const char* last, std::span<double> out) {
  values_scan_result r;
  const char* p = first;
  double* const begin = out.data();
  double* const end = begin + out.size();
  double* to = begin;
  const auto finish = [&](values_scan_stop reason, const char* stop) {
    r.converted = static_cast<std::size_t>(to - begin);
    r.stop = stop;
    r.reason = reason;
    return r;
  };
  if (to == end) return finish(values_scan_stop::filled, p);
  for (;;) {
    // Blanks and record ends between values.
    for (;;) {
      p = Reader::skip_separators(p, last, r.record_start);
      if (p == last) return finish(values_scan_stop::end_of_range, p);
      const char c = *p;
      if (c == ' ') {
        ++p;
      } else if (c == '\n') {
        r.record_start = ++p;
      } else if (c == '\r') {
        if (p + 1 == last) return finish(values_scan_stop::end_of_range, p);
        if (p[1] != '\n') return finish(values_scan_stop::irregular, p);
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
      if (++p == last) return finish(values_scan_stop::end_of_range, value);
      c = *p;
    }
    if (!(is_decimal_digit(c) || c == '.')) return finish(values_scan_stop::irregular, value);
    const written_digits w = Reader::read_digits(p, last);
    const char* const q = w.end;
    if (q == last) return finish(values_scan_stop::end_of_range, value);
    const char t = *q;
    if (t != ' ' && t != '\n') {
      if (t != '\r') return finish(values_scan_stop::irregular, value);
      if (q + 1 == last) return finish(values_scan_stop::end_of_range, value);
      if (q[1] != '\n') return finish(values_scan_stop::irregular, value);
    }
    const double v = double_from_digits(p, w, negative);
    p = q;
    *to++ = v;
    if (to == end) return finish(values_scan_stop::filled, p);
  }
}

}  // namespace record_io
