#include "record_io/numeric/field_editing.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "record_io/numeric/decimal_digits.h"
#include "record_io/numeric/integer_digits.h"

namespace record_io {

namespace {

char* fill(char* at, std::size_t count, char c) {
  std::fill_n(at, count, c);
  return at + count;
}

void fill_asterisks(std::span<char> field) { std::fill(field.begin(), field.end(), '*'); }

}  // namespace

void edit_a(std::span<char> field, std::string_view v) {
  if (v.size() >= field.size()) {
    std::copy_n(v.data(), field.size(), field.data());
    return;
  }
  char* at = fill(field.data(), field.size() - v.size(), ' ');
  std::copy_n(v.data(), v.size(), at);
}

void edit_i(std::span<char> field, std::int32_t v) {
  const integer_digits digits = decimal_integer(v);
  if (digits.size > field.size()) {
    fill_asterisks(field);
    return;
  }
  char* at = fill(field.data(), field.size() - digits.size, ' ');
  std::copy_n(digits.chars, digits.size, at);
}

void edit_f(std::span<char> field, double x, int d) {
  const int w = static_cast<int>(field.size());
  if (d < 0 || w < d + 1) {
    fill_asterisks(field);
    return;
  }
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  // A negative zero counts as +0; every other value with the sign bit needs a minus.
  const int s = (bits >> 63) != 0 && (bits << 1) != 0 ? 1 : 0;
  const decimal_digits_result digits = decimal_digits(x, d, digits_mode::fraction);
  const char* const D = digits.d;
  const int r = digits.r;
  // Digit position i of the value; positions past the 20 generated ones show '0'.
  const auto digit = [D](int i) { return i < 20 ? D[i] : '0'; };
  char* at = field.data();

  if (D[0] == 'I' || D[0] == 'N') {
    const int blanks = w - 3 - s;
    if (blanks < 0) return fill_asterisks(field);
    at = fill(at, static_cast<std::size_t>(blanks), ' ');
    if (s == 1) *at++ = '-';
    std::copy_n(D, 3, at);
    return;
  }

  const int e = w - s - d - 1;  // columns left of the point, the sign not counted
  if ((r <= 0 && r + d <= 0) || D[0] == '0') {
    // Rounds to zero (a subnormal value is all zeros at any d): no sign, and the leading
    // zero only where a sign would fit too.
    at = fill(at, static_cast<std::size_t>(e >= 1 ? w - d - 2 : w - d - 1), ' ');
    if (e >= 1) *at++ = '0';
    *at++ = '.';
    fill(at, static_cast<std::size_t>(d), '0');
    return;
  }
  if (r <= 0) {
    if (e < 0) return fill_asterisks(field);
    if (e >= 1) at = fill(at, static_cast<std::size_t>(e - 1), ' ');
    if (s == 1) *at++ = '-';
    if (e >= 1) *at++ = '0';
    *at++ = '.';
    at = fill(at, static_cast<std::size_t>(-r), '0');
    for (int i = 0; i < d + r; ++i) *at++ = digit(i);
    return;
  }
  if (e < r) return fill_asterisks(field);
  at = fill(at, static_cast<std::size_t>(e - r), ' ');
  if (s == 1) *at++ = '-';
  for (int i = 0; i < r; ++i) *at++ = digit(i);
  *at++ = '.';
  for (int i = r; i < r + d; ++i) *at++ = digit(i);
}

}  // namespace record_io
