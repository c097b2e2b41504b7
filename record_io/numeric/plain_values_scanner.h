// Converting the plain values of a byte range of text into an array of doubles: the
// bulk of reading a long array, free of units and state so that ranges may be
// converted apart.
//
// scan_plain_values(first, last, out) starts at `first`, which must not lie inside a
// value (a record start, or a byte after a blank). It passes over blanks and record
// ends (LF, or CR LF) and converts each plain value into out[0], out[1], ... A plain
// value starts with a digit, a sign or a point, is read by the digit reader of
// double_from_text (decimal_text.h), and is followed by a blank, LF or CR LF; it
// converts to exactly what double_from_text gives for it. It stops at the first of:
//   filled        out is full; stop is just after the last value
//   end_of_range  stop is at `last` (only blanks and record ends were left), at the
//                 start of a value that runs to `last`, or at a CR that is the last
//                 byte: the caller may extend the range and scan again from stop
//   irregular     stop is at the first byte of anything else: a value that is not
//                 plain ("2*0.5", "1.0/", "1.0,", "Inf", "x"), a comma, a slash, a
//                 quote, a TAB, a CR not followed by LF, a NUL byte ("4.3\0" "2",
//                 "\0" "1")
// converted counts the values stored; record_start is the byte after the last LF
// passed before stop, or nullptr when no LF was passed.
//   "1.5 -2E-3\n 7\n"      out of 3 -> 3 values, filled, stop after "7"
//   "1.5 -2E-3\n 7\n"      out of 4 -> 3 values, end_of_range, stop at last
//   "1.5 2*0.0\n"          out of 4 -> 1 value, irregular, stop at "2*0.0"
//   "1.5 2.2"              out of 4 -> 1 value, end_of_range, stop at "2.2"
// Never fails; nothing before stop needs to be looked at again.
//
// scan_plain_values takes the widest way of finding digits that the processor has
// (plain_values_scanner_sse41.h), chosen once; scan_plain_values_scalar reads byte by
// byte, everywhere, and is the reference: both give the same result for every input,
// the value bits, the stop and the record start alike.
#pragma once

#include <cstddef>
#include <span>

namespace record_io {

enum class values_scan_stop { filled, end_of_range, irregular };

struct values_scan_result {
  std::size_t converted = 0;
  const char* stop = nullptr;
  const char* record_start = nullptr;
  values_scan_stop reason = values_scan_stop::filled;
};

values_scan_result scan_plain_values(const char* first, const char* last, std::span<double> out);
values_scan_result scan_plain_values_scalar(const char* first, const char* last, std::span<double> out);

}  // namespace record_io
