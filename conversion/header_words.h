// The words of a header record of a cube or VASP file, and the numbers they hold, read
// strictly: a word is a number only when all of it is one (so a NUL or any other stray
// byte makes it none).
//
//   header_words("  10 0.5\tx\r") -> {"10", "0.5", "x"}  (blanks, TABs and CRs part words)
//   integer_word("-10", n)  -> true, n = -10
//   integer_word("10.0"), ("1e3"), (""), ("+"), ("12\0"), ("99999999999999999999")
//                           -> false, n unchanged
//   real_word("0.21032651859020E+001", x) -> true, x = 2.103265185902
//   real_word("-.80296862896E-03", x)     -> true;  ("7", x) -> true, 7.0
//   real_word("1.0/"), ("x"), ("."), ("E5"), (""), ("NaN"), ("1.0\0") -> false
// A real is converted exactly as a list-directed READ converts it (double_from_text).
// Words are parted and numbers told by the shared vocabulary of value characters
// (value_characters.h), so a NUL byte is never part of a number. Never fails.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace conversion {

std::vector<std::string_view> header_words(std::string_view record);

bool integer_word(std::string_view word, std::int64_t& value);
bool real_word(std::string_view word, double& value);

}  // namespace conversion
