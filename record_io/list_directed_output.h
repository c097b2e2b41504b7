// List-directed WRITE: values without a format, one record per statement.
//
// write_list_directed(unit, items)
//   The record starts with one blank; then each item in order; then it goes to
//   write_text_record (which adds CR LF). The record is never split into lines and
//   gets no blanks at its end.
//   - character value: all its characters, trailing blanks included, without quotes;
//     one blank before it unless the last thing written was a character value or
//     the record's first blank (so two character values in a row are joined).
//   - double: the field of list_directed_real, which brings its own blanks.
//   {"job done"} -> " job done"        {"!EOB"} -> " !EOB"
//   {1.0}        -> "   1.00000000000000"
//
// list_directed_real(x): the field of a double, a lead-in of two blanks (or a blank
// and "-" when the sign bit is set; -0.0 counts as +0.0), then
//   - INF or NaN;
//   - for 0 <= r <= 15 (r of decimal_digits(x, 16, fraction); in effect zero and
//     0.1 <= |x| < 1e15) the fixed form with 15 significant digits, the leading zero
//     of a value below one not counted, the rounding of those 15 digits deciding how
//     many stand before the point;
//   - otherwise 16 significant digits as d.ddddddddddddddd, "E", the sign of the
//     exponent and its three digits.
//   1.0            -> "  1.00000000000000"       -1.0    -> " -1.00000000000000"
//   0.0, -0.0      -> "  0.000000000000000"      1.0/3.0 -> "  0.333333333333333"
//   123.456        -> "  123.456000000000"       2.0/3.0 -> "  0.666666666666667"
//   9.999999999999998 -> "  10.0000000000000"    (the rounding carries a digit over)
//   999999999999999.0 -> "  999999999999999."    (no digit after the point)
//   999999999999999.9 -> "  1000000000000000."   (the same with a carry)
//   0.05           -> "  5.000000000000000E-002"
//   1.0e15         -> "  1.000000000000000E+015"  -2.5e-7 -> " -2.500000000000000E-007"
//   +inf           -> "  INF"                   NaN with the sign bit -> " -NaN"
//
// Fails (ends the run, fail_run 10004 for WRITE on the unit) only when the record
// cannot grow. An integer item is a programming error (misuse.h), met
// before anything of it is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "record_io/format_item.h"

namespace record_io {

void write_list_directed(std::int32_t unit, std::initializer_list<format_item> items);

struct list_real_field {
  static constexpr std::size_t max_size = 24;
  char chars[max_size];
  std::size_t size;
  std::string_view view() const { return {chars, size}; }
};

list_real_field list_directed_real(double x);

class record_buffer;

// The record of write_list_directed, built in `record` (emptied first) and not ended.
void edit_list_directed(record_buffer& record, std::initializer_list<format_item> items);

}  // namespace record_io
