// A record read for its first values only: what a reader of a few values per record
// needs, without holding the rest of the record.
//
// read_record_values(unit, count) takes the next record of a connected formatted unit
// (through its LF) and gives the part of it that its first `count` values and the
// separators between them make up, as value_splitter (numeric/value_characters.h)
// reads values: every run of blanks (spaces, TABs) shown as one blank, leading blanks
// and every CR dropped. It stops keeping at the point where a value_splitter would
// stop: after the count-th value, at a slash, at a comma before the first value, at a
// second comma between two values. The rest up to the LF is taken without being held.
//   "  6\t\t0.0 0.0  4.3 9 9\n"   count 4  -> "6 0.0 0.0 4.3"
//   "6,\t1.5 ,2,,3 4\n"          count 4  -> "6, 1.5 ,2,,"
//   "6 1/2 3\n"                   count 4  -> "6 1/"
//   "\t \r\n"                     count 4  -> ""
// value_splitter gives the same values from this part as from the whole record with
// its TABs expanded. Memory beyond the unit's input window: the kept values, however
// long the record or wide its TABs.
// Fails 10013 when the file ends before an LF, 10004 when the kept part cannot be
// held (for READ on the unit). The view stays valid until the next read on the unit.
//
// peek_record_values(unit, count, most) -> what read_record_values(unit, count) would
// give of the next record, none of the record taken: for a reader that decides by a
// record's first values whether it is the one to read it. The whole record up to its LF
// is held in the unit's input window meanwhile, so only a record of at most `most`
// bytes (its LF and a CR before it not counted) is looked at; nullopt for a longer one
// and for a last record without an LF (no record: a READ of it fails 10013).
//   "'a b' 1 2\n8 0 0 1\n"  count 4, most 64   -> "'a b' 1 2"; the next read takes the
//                                                  same record
//   "x\n"                   count 4, most 0    -> nullopt
//   "6 1 2 3" (no LF)        count 4, most 64   -> nullopt
//
// at_end_of_file(unit) -> true when the unit's file has no byte left to read: what a
// reader that may stop at the end of a file asks before reading another record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace record_io {

std::string_view read_record_values(std::int32_t unit, std::size_t count);
std::optional<std::string_view> peek_record_values(std::int32_t unit, std::size_t count, std::size_t most);

bool at_end_of_file(std::int32_t unit);

}  // namespace record_io
