// Formatted READ: fields of fixed width taken from records into items.
//
// read_formatted(unit, format, items) reads one statement with an edit format such as
// "(a)", "(i4)" or "(a,2i3)" (edit_format.h, checked when the program is built) of
// the descriptors a (the item's length), aw, iw, nx (skip n columns) and / (go on to
// the next record). It starts on a new record of the unit and leaves
// the rest of its last record unread. Fields run past the end of a record as blanks
// (padding), and blanks in an I field are ignored.
//   "(a)"  into 10 characters, record "ab"          -> "ab" and 8 blanks
//   "(a)"  into 4 characters,  record "abcdef"      -> "abcd"
//   "(a3)" into 5 characters,  record "abcdef"      -> "abc" and 2 blanks
//   "(a6)" into 4 characters,  record "abcdef"      -> "cdef" (the rightmost 4)
//   "(i4)" on "  12", "12  ", " 1 2", "+12"         -> 12
//   "(i4)" on "12345"                               -> 1234
//   "(i4)" on "3,9" -> 3 (a comma ends an I field early; the next field starts after
//          it)        on "", "    ", "+"           -> 0
// An I field must hold, blanks aside, an optional sign and digits only
// (integer_from_text, 32-bit wrap-around). Of each record only the columns the format
// reads are kept (the sum of its widths and skips up to the record's "/"): a longer
// line, or TABs wider than that, cost no memory.
//
// Fails (through fail_run for READ on the unit):
//   10013 when a record is needed and the file has no further LF
//   10016 when an I field holds another character ("3.0", "1-2", "x")
// A format with an f descriptor, an item that does not fit its descriptor (a takes
// characters, i an integer), or more items than data descriptors is a programming
// error (abort).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "record_io/edit_format.h"
#include "record_io/input_item.h"

namespace record_io {

void read_formatted(std::int32_t unit, const edit_format& format,
                    std::span<const input_item> items);
inline void read_formatted(std::int32_t unit, const edit_format& format,
                           std::initializer_list<input_item> items) {
  read_formatted(unit, format, std::span<const input_item>(items.begin(), items.size()));
}

}  // namespace record_io
