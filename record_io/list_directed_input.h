// List-directed READ: values taken from free-form text into items.
//
// read_list_directed(unit, items) reads one statement. It starts on a new record of
// the unit (what an earlier statement left of its last record is skipped) and gives
// each item, element by element, the next value; the rest of the last record taken
// is discarded. Between values stand blanks (a TAB counts as one) and record ends,
// or a comma, or a slash, each with any blanks and record ends around it; blank
// records are passed over.
//   "8  1"           one integer            -> 8 (the 1 is never read)
//   "1.0 2.5\n\n 3"  three doubles          -> 1.0, 2.5, 3.0 (values span records)
//   "1 2\n/\n3"      three integers         -> 1, 2, third unchanged; the next
//                                              statement starts at the record "3"
//   "1,,3"           three integers         -> 1, second unchanged (a null value), 3
//   ",5"             two integers           -> first unchanged, 5
//   "2*7 4"          three integers         -> 7, 7, 4 (repeat count r*c)
//   "2* 4"           three integers         -> unchanged, unchanged, 4 (r* = r nulls)
//   "3*1.5/"         a double[5]            -> 1.5 1.5 1.5, the rest unchanged
//   " PRIMCOORD  1"  a character[256]       -> PRIMCOORD and 247 blanks
//   "'it''s' 'a\nb'" two character values   -> it's / ab (doubled quote, continued)
// A repeat count carries over records and items but not past the statement's end.
// An undelimited value runs to the next blank, TAB, comma, slash or record end; a
// slash right after it ends the statement after this item. Quotes delimit only values
// for character items. Character values are cut or blank-padded to the item's length;
// an integer value is an optional sign and digits (integer_from_text), or a word that
// the item's word reader takes (input_item.h); a double value
// holds only digits and + - . E e D d, or starts (after a sign) with I, i, N or n
// (double_from_text). A repeat count of 0 (as in 0*5) makes no repeat: the whole text
// is the value.
//
// Fails (through fail_run for READ on the unit):
//   10013 when the statement needs a record and the file has no further LF
//   10016 when an integer or double value holds a character it may not hold
//   10004 when the value buffer cannot grow
//
// read_list_directed_leaving(unit, items) reads the same statement and tells whether
// the rest of its last record, which it discards, held anything but blanks and CRs:
//   "1 2 3"   two integers -> 1, 2, true         "1 2  \r" two integers -> false
//
// A double array is read straight from the unit's input window while its values are
// plain (see plain_values_scanner.h); anything else goes through the general reader, with the
// same results. The reader walks the file's bytes in the window as they come and never
// holds a record: memory beyond the window is the value being taken, of a character
// value only the item's length (a TAB inside a quoted value gives its blanks only as far
// as that), so a line of any length, or of TABs of any width, costs nothing more.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "record_io/input_item.h"

namespace record_io {

void read_list_directed(std::int32_t unit, std::span<const input_item> items);
inline void read_list_directed(std::int32_t unit, std::initializer_list<input_item> items) {
  read_list_directed(unit, std::span<const input_item>(items.begin(), items.size()));
}

bool read_list_directed_leaving(std::int32_t unit, std::span<const input_item> items);

}  // namespace record_io
