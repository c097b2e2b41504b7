// Number texts to values: the record layer's own conversions, used by formatted and
// list-directed input. Which characters a number text may hold: value_characters.h.
//
// integer_from_text(text): blanks and tabs skipped, an optional sign, then decimal
// digits accumulated as v = v*10 + digit modulo 2^32 (no overflow check), negated
// after a minus; the first other character ends the digits and the rest is ignored.
//   "42" -> 42     "-7" -> -7     "+" -> 0     "" -> 0
//   "4294967297" -> 1             "2147483648" -> -2147483648     "12ab" -> 12
//
// double_from_text(text): the longest leading part of the form blanks, sign, digits,
// point, digits, exponent (each optional) is converted; the rest is ignored.
//   "0.5", ".5", "5E-1", "5d-1", "+0.50E+00", "0.5000000000000000000000001" -> 0.5
//   "5." -> 5.0        "1.5.3" -> 1.5      "1.5-3" -> 0.0015 (a bare sign starts
//   the exponent)      "123e-" -> 123.0    "E5", ".", "+", "" -> 0.0
//   "-0" -> -0.0       "0E400" -> 0.0 (a zero significand stays zero)
//   "Inf", "i" -> inf  "-infinity" -> -inf (only the letter I is looked at)
//   "NaN", "n..." -> the quiet NaN with bits 7FFF0000FFFFFFFF (FFFF0000FFFFFFFF after
//   a minus)           "1E400" -> inf     "1E-400" -> 0.0
//   "2.5E-308" -> 2.5e-308                "1E4294967297" -> inf (exponent digits
//   saturate at 2147483647)               "18446744080000000000" -> 1.844674408e19
// How: the digits go into a 64-bit significand M and a decimal exponent e (see
// decimal_text.h for the room rule), M is truncated (not rounded) to 53 bits, then
// divided or multiplied once by 10^|e| as binary powering forms it. So the result is
// the correctly rounded double for up to 15 digits and |e| <= 22, and may differ from
// it in the last bit for longer texts or larger exponents, on purpose. For e <= -309
// the result is the correctly rounded value of the truncated significand times 10^e.
// None of these fails.
#pragma once

#include <cstdint>
#include <string_view>

#include "record_io/numeric/value_characters.h"

namespace record_io {

std::int32_t integer_from_text(std::string_view text);

double double_from_text(std::string_view text);

}  // namespace record_io
