// Formatted WRITE: a list of values edited by a format into text records on a unit.
//
// write_formatted(unit, format, items)
//   Builds each record in statement_record() and hands it to write_text_record, which
//   adds CR LF. The items are matched with the data descriptors (a, aw, iw, fw.d) from
//   left to right; before each item the nx and / that stand ahead of its descriptor
//   are carried out, and after the last item those up to the next data descriptor or
//   the end of the format. Then the record is ended, also when it is empty.
//   An array item takes one data descriptor per element.
//
//   "(a,i2)"    {"Number of data files: ", 3}
//       -> "Number of data files:  3"
//   "(i2,a6,a2,3f12.5)"  {1, "C1", " :", 1.0, -2.5, -0.000001}
//       -> " 1    C1 :     1.00000    -2.50000     0.00000"
//   "(a,f8.4,3x,a,f8.4,3x,a,f8.4)"  {"a=", 10.2, "b=", 10.2, "c=", -3.75}
//       -> "a= 10.2000   b= 10.2000   c= -3.7500"
//   "(10x,a)"   {"run1/si.in"}  -> "          run1/si.in"
//   "(//,a)"    {" Read rho"}   -> "", "", " Read rho"     (three records)
//   "(a)"       {""}            -> ""                      (one empty record)
//   a character item is written whole, trailing blanks included.
//
// nx moves the column n to the right; the columns passed become blanks when something
// is written after them, and are not part of the record otherwise.
//
// Fails (ends the run, fail_run 10004 for WRITE on the unit) only when the record
// cannot grow. A programming error (misuse.h) ends the process before the offending
// value (item or array element) is written: more items (or array elements) than data descriptors,
// or an item whose kind does not fit its descriptor (a and aw take characters, iw an
// integer, fw.d a real). Fewer items than data descriptors is no error: the format
// stops at the first data descriptor left without an item.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "record_io/edit_format.h"
#include "record_io/numeric/field_editing.h"
#include "record_io/format_item.h"

namespace record_io {

void write_formatted(std::int32_t unit, const edit_format& format,
                     std::initializer_list<format_item> items);

class record_buffer;

// The record side of write_formatted, for tests and measurements: `record` is emptied,
// the items are edited into it, and `end_record(unit, chars)` gets each finished
// record. write_formatted(unit, f, items) is
//   edit_records(unit, statement_record(), f, items, write_text_record)
// after the record has begun a WRITE statement on the unit.
using record_sink = void (*)(std::int32_t unit, std::string_view chars);
void edit_records(std::int32_t unit, record_buffer& record, const edit_format& format,
                  std::initializer_list<format_item> items, record_sink end_record);

}  // namespace record_io
