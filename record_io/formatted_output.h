// Formatted WRITE: a list of values edited by a format into text records on a unit.
//
// write_formatted(unit, format, items...)
//   Builds each record in statement_record() and hands it to write_text_record, which
//   adds CR LF. The items are matched with the data descriptors (a, aw, iw, fw.d) from
//   left to right; before each item the nx and / that stand ahead of its descriptor
//   are carried out, and after the last item those up to the next data descriptor or
//   the end of the format. Then the record is ended, also when it is empty.
//   An array item takes one data descriptor per element.
//
//   "(a,i2)"    "Number of data files: ", 3
//       -> "Number of data files:  3"
//   "(i2,a6,a2,3f12.5)"  1, "C1", " :", 1.0, -2.5, -0.000001
//       -> " 1    C1 :     1.00000    -2.50000     0.00000"
//   "(a,f8.4,3x,a,f8.4,3x,a,f8.4)"  "a=", 10.2, "b=", 10.2, "c=", -3.75
//       -> "a= 10.2000   b= 10.2000   c= -3.7500"
//   "(10x,a)"   "run1/si.in"  -> "          run1/si.in"
//   "(//,a)"    " Read rho"   -> "", "", " Read rho"     (three records)
//   "(a)"       ""            -> ""                      (one empty record)
//   a character item is written whole, trailing blanks included.
//
// nx moves the column n to the right; the columns passed become blanks when something
// is written after them, and are not part of the record otherwise.
//
// The format, a string literal or a constexpr edit_format, is checked against the kinds
// of the items when the program is built (checked_format): a and aw take characters,
// iw an integer, fw.d a real, and there may not be more items than data descriptors.
// Such a statement does not build:
//   write_formatted(u, "(i2)", "x")      "item does not fit its descriptor"
//   write_formatted(u, "(i2)", 1, 2)     "more items than data descriptors"
// Fewer items than data descriptors is no error: the format stops at the first data
// descriptor left without an item.
//
// Fails (ends the run, fail_run 10004 for WRITE on the unit) only when the record
// cannot grow.
//
// edit_records, which takes the items as format_item values, matches them at run time
// instead, and so does write_formatted from an array item on (its length is known only
// then): a mismatch is a programming error (misuse.h) that ends the process before the
// offending value (item or array element) is written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>

#include "record_io/edit_format.h"
#include "record_io/numeric/field_editing.h"
#include "record_io/format_item.h"

namespace record_io {

// Whether a data descriptor of kind `d` takes a value of kind `value` (an array
// item's element: integer or real).
constexpr bool fits_descriptor(descriptor_kind d, format_item::item_kind value) {
  using item_kind = format_item::item_kind;
  if (d == descriptor_kind::a || d == descriptor_kind::a_w) return value == item_kind::character;
  return d == descriptor_kind::i ? value == item_kind::integer : value == item_kind::real;
}

// An edit format checked, when the program is built, against the kinds of the items
// it is given, in the way write_formatted matches them: a string literal or a
// constexpr edit_format converts to it only in a constant expression, where a
// mismatch is a compile error naming it.
template <typename... Items>
class checked_format {
 public:
  template <std::size_t N>
  consteval checked_format(const char (&literal)[N]) : checked_format(edit_format(literal)) {}
  consteval checked_format(const edit_format& format) : format_(format) { check(); }

  constexpr const edit_format& get() const { return format_; }

 private:
  using item_kind = format_item::item_kind;

  consteval void check() const {
    constexpr std::array<item_kind, sizeof...(Items)> kinds{item_kind_of<Items>...};
    const edit_descriptor* next = format_.begin();
    for (const item_kind kind : kinds) {
      // An array takes as many descriptors as it has elements, known at run time only.
      if (kind == item_kind::integers || kind == item_kind::reals) return;
      while (next != format_.end() && !next->takes_item()) ++next;
      if (next == format_.end()) programming_error("write_formatted: more items than data descriptors");
      if (!fits_descriptor(next->kind, kind)) programming_error("write_formatted: item does not fit its descriptor");
      ++next;
    }
  }

  edit_format format_;
};

// The statement under write_formatted, once its format is checked.
void write_format_items(std::int32_t unit, const edit_format& format,
                        std::initializer_list<format_item> items);

template <typename... Items>
void write_formatted(std::int32_t unit, checked_format<std::type_identity_t<Items>...> format,
                     const Items&... items) {
  write_format_items(unit, format.get(), {format_item(items)...});
}

class record_buffer;

// The record side of write_formatted, for tests and measurements: `record` is emptied,
// the items are edited into it, and `end_record(unit, chars)` gets each finished
// record. write_formatted(unit, f, items...) is
//   edit_records(unit, statement_record(), f, {items...}, write_text_record)
// after the record has begun a WRITE statement on the unit.
using record_sink = void (*)(std::int32_t unit, std::string_view chars);
void edit_records(std::int32_t unit, record_buffer& record, const edit_format& format,
                  std::initializer_list<format_item> items, record_sink end_record);

}  // namespace record_io
