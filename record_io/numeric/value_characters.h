// The characters of values in free-form text: the one vocabulary of every reader of
// values (list-directed READ, records read value by value, tables of values). Each test
// looks at one character by comparison, so a NUL byte is never a blank, a digit, a
// separator or a character of a number.
//
// is_blank(c): a space or a TAB (a TAB left in a record is a blank between values).
//   ' ', '\t' -> true        '\0', '\r', '\n', ',' -> false
// is_decimal_digit(c): '0' to '9'.            '\0', ' ', 'a' -> false
// is_sign(c): '+' or '-'.
// ends_value(c): what ends an undelimited value: a blank, a comma or a slash.
//   "1.5,2" -> the value "1.5"       "1.5/" -> "1.5", then the slash
//
// is_integer_text(text): an optional sign, then decimal digits only.
//   "42", "-7", "+", "" -> true
//   "1.0", "1 2", "x", "12\0" (a NUL byte), "\0" -> false
// is_real_text(text): a value starting (after an optional sign) with I, i, N or n, or
// one made only of digits and the characters + - . E e D d.
//   "1.5E-3", "-.5", "1.5-3", "1d5", "+Inf", "nan(1)", "" -> true
//   "1,5", "x", "0x1p3", "4.32\0" "002E-01", "\0" "garbage" -> false
// Any other character, a NUL byte included, makes a text no number; the readers
// report it as an illegal character in numeric input.
//
// value_splitter: the values of one record (or line) one after the other. Blanks, or
// one comma with any blanks around it, stand between two values; a value runs to the
// next blank, comma or slash.
//   "  6  0.0, 1.5,-2 /x"  -> "6", "0.0", "1.5", "-2", then "" (the slash)
//   "6,,1"                 -> "6", then "" (a comma where a value belongs)
//   ",6"                   -> "" (a comma before the first value)
// next() gives "" where no value stands (a second comma, a slash, the end) and does
// not move past it: "" is the last thing a caller needs. at_end() is true when only
// blanks are left.
#pragma once

#include <cstddef>
#include <string_view>

namespace record_io {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool is_decimal_digit(char c) { return static_cast<unsigned char>(c - '0') < 10u; }
constexpr bool is_sign(char c) { return c == '+' || c == '-'; }
constexpr bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }

// Characters that may stand in a real value besides digits: signs, the point and the
// exponent letters.
constexpr bool is_real_punctuation(char c) {
  return is_sign(c) || c == '.' || c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

constexpr bool is_integer_text(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && is_sign(text[i])) ++i;
  for (; i < text.size(); ++i) {
    if (!is_decimal_digit(text[i])) return false;
  }
  return true;
}

constexpr bool is_real_text(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && is_sign(text[i])) ++i;
  if (i < text.size()) {
    const char c = text[i];
    if (c == 'I' || c == 'i' || c == 'N' || c == 'n') return true;
  }
  for (char c : text) {
    if (!is_decimal_digit(c) && !is_real_punctuation(c)) return false;
  }
  return true;
}

class value_splitter {
 public:
  constexpr explicit value_splitter(std::string_view text) : text_(text) {}

  constexpr bool at_end() {
    skip_blanks();
    return at_ == text_.size();
  }

  constexpr std::string_view next() {
    skip_blanks();
    if (!first_ && at_ < text_.size() && text_[at_] == ',') {
      ++at_;
      skip_blanks();
    }
    first_ = false;
    const std::size_t start = at_;
    while (at_ < text_.size() && !ends_value(text_[at_])) ++at_;
    if (at_ == start) first_ = true;  // nothing stands here: no comma is taken again
    return text_.substr(start, at_ - start);
  }

 private:
  constexpr void skip_blanks() {
    while (at_ < text_.size() && is_blank(text_[at_])) ++at_;
  }
  std::string_view text_;
  std::size_t at_ = 0;
  bool first_ = true;
};

}  // namespace record_io
