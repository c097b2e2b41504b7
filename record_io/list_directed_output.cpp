#include "record_io/list_directed_output.h"

#include <algorithm>
#include <bit>
#include <span>

#include "record_io/misuse.h"
#include "record_io/numeric/decimal_digits.h"
#include "record_io/numeric/field_editing.h"
#include "record_io/run_failure.h"
#include "record_io/record_buffer.h"
#include "record_io/units.h"

namespace record_io {

namespace {

// The fixed form: the F field of width 19 with 15 - c digits after the point, c the
// digits before it once the 15 significant digits are rounded, with its blanks and
// sign left off. A value of 10^15 after rounding has 16 digits before the point and
// none after it.
std::size_t fixed_form(double x, int r, char* out) {
  const int c = decimal_digits(x, 15 - r, digits_mode::fraction).r;
  const int d = c < 15 ? 15 - c : 0;
  char field[19];
  edit_f(field, x, d);
  const char* const first =
      std::find_if(field, field + 19, [](char ch) { return ch != ' ' && ch != '-'; });
  std::copy(first, static_cast<const char*>(field + 19), out);
  return static_cast<std::size_t>(field + 19 - first);
}

// d.ddddddddddddddd, "E", the exponent's sign and three digits.
std::size_t exponent_form(double x, char* out) {
  const decimal_digits_result digits = decimal_digits(x, 16, digits_mode::significant);
  char* at = out;
  *at++ = digits.d[0];
  *at++ = '.';
  at = std::copy(digits.d + 1, digits.d + 16, at);
  const int exponent = digits.r - 1;
  const int magnitude = exponent < 0 ? -exponent : exponent;
  *at++ = 'E';
  *at++ = exponent < 0 ? '-' : '+';
  *at++ = static_cast<char>('0' + magnitude / 100);
  *at++ = static_cast<char>('0' + magnitude / 10 % 10);
  *at++ = static_cast<char>('0' + magnitude % 10);
  return static_cast<std::size_t>(at - out);
}

}  // namespace

list_real_field list_directed_real(double x) {
  list_real_field field;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const bool minus = (bits >> 63) != 0 && (bits << 1) != 0;  // -0.0 counts as +0.0
  field.chars[0] = ' ';
  field.chars[1] = minus ? '-' : ' ';
  char* const body = field.chars + 2;

  const decimal_digits_result digits = decimal_digits(x, 16, digits_mode::fraction);
  std::size_t length;
  if (digits.d[0] == 'I' || digits.d[0] == 'N') {
    std::copy_n(digits.d, 3, body);
    length = 3;
  } else if (digits.r >= 0 && digits.r <= 15) {
    length = fixed_form(x, digits.r, body);
  } else {
    length = exponent_form(x, body);
  }
  field.size = 2 + length;
  return field;
}

void edit_list_directed(record_buffer& record, std::initializer_list<format_item> items) {
  using item_kind = format_item::item_kind;
  record.clear();
  record.push_back(' ');
  bool separator = true;  // the last thing written was a character value or the first blank
  const auto put_real = [&](double x) {
    record.append(list_directed_real(x).view());
    separator = false;
  };
  for (const format_item& item : items) {
    switch (item.kind) {
      case item_kind::character:
        if (!separator) record.push_back(' ');
        record.append(item.text());
        separator = true;
        break;
      case item_kind::real:
        put_real(item.real);
        break;
      case item_kind::reals:
        for (double x : item.reals()) put_real(x);
        break;
      case item_kind::integer:
      case item_kind::integers:
        programming_error("write_list_directed: integers are not written list-directed");
    }
  }
}

void write_list_directed(std::int32_t unit, std::initializer_list<format_item> items) {
  record_buffer& record = statement_record();
  record.begin_statement(statement_keyword::write, unit);
  edit_list_directed(record, items);
  write_text_record(unit, record.view());
}

}  // namespace record_io
