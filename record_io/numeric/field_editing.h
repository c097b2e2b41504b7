// The characters of one edited field. Each editor fills exactly the span it is given;
// its width w is the span's size (at most INT_MAX). Nothing here fails.
//
// edit_a(field, v): the aw field.
//   w = 6, "C1"  -> "    C1"   (blanks, then the value: right-justified)
//   w = 2, "abc" -> "ab"       (too long: the leftmost w characters)
//
// edit_i(field, v): the iw field; at least one digit, "-" for a negative value.
//   w = 2, 3    -> " 3"        w = 2, -5   -> "-5"
//   w = 3, 0    -> "  0"       w = 2, 100  -> "**"   w = 2, -10 -> "**" (too narrow)
//
// edit_f(field, x, d): the fw.d field, digits from decimal_digits(x, d, fraction).
//   f12.5  3.14159        -> "     3.14159"     f12.5  -3.14159      -> "    -3.14159"
//   f12.5  1234567.0      -> "************"     f12.5  -123456.7     -> "************"
//   f12.5  -0.0, -0.000001 -> "     0.00000"    (zero never shows a sign)
//   f12.5  12.000005      -> "    12.00001"     f5.2   2.675         -> " 2.67"
//   f5.2   0.125          -> " 0.13"            (an exact tie rounds away from zero)
//   f4.2   0.7            -> "0.70"             f4.2   -0.7          -> "-.70"
//   f4.2   -0.001         -> " .00"             f4.2   0.001         -> "0.00"
//   f8.4   -99.99995      -> "********"         (it rounds to -100.0000)
//   f12.5  +inf / -inf    -> "         INF" / "        -INF"
//   f10.4  NaN, sign set  -> "      -NaN"       f2.1 inf -> "**"
// The leading zero of a value below one is written when it fits; the minus sign takes
// the place of a blank or of that leading zero. Needs 0 <= d and d + 1 <= w; a field
// outside that is all asterisks.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace record_io {

void edit_a(std::span<char> field, std::string_view v);
void edit_i(std::span<char> field, std::int32_t v);
void edit_f(std::span<char> field, double x, int d);

}  // namespace record_io
