// A text file read as a header of records and then one long stream of numbers, where
// line ends carry no meaning: the statements a reader of such a layout needs besides
// read_text_record (units.h). Each starts where the unit stands, which may be inside a
// record (just after a value a stream read left).
//
// peek_file_start(unit)      the first bytes of the file, none taken, as the unit reads
//                            them (up to the input window's size, 4 MiB by default): for telling a
//                            layout by its content. Only before anything is read.
//                              file "abc\n"  -> "abc\n"        empty file -> ""
// peek_text_record(unit)     the next record, none of it taken: its bytes up to the LF,
//                            a CR before the LF dropped; nullopt when the file holds no
//                            further LF. The view stays valid until the next read.
//                              "6 7 8\r\n1.0\n" -> "6 7 8"
// read_plain_values(unit, out)
//                            the next out.size() numbers, across blanks, TABs and
//                            record ends (LF, CR LF): most through the parallel plain
//                            scan (parallel_values_scan.h), any other number word
//                            (a value running to the end of a file without its last LF,
//                            "NaN", "1.0d0") as list-directed input reads it. Stops just
//                            after the last value; the rest of its record stays.
//                              "1 2\n3 4 5\n" into 3 -> 1 2 3; the unit stands before " 4 5"
// read_plain_values(unit, piece, &pieces)
//                            the same for an array filled a piece at a time
//                            (input_item.h): `piece`, then each piece that
//                            pieces.next_piece() returns, up to an empty one.
// only_blanks_remain(unit)   passes over blanks, TABs, CRs and LFs to the end of the
//                            file -> true; false at the first other byte, whose record
//                            is then the current one (a report names its line).
//
// read_plain_values fails, for READ on the unit:
//   10016 "Illegal character in numeric input" at a word that is no number ("2*0.5",
//         "1.0/", "x", a NUL byte); the report's place is that word's record
//   10013 "Attempt to read past end of file" when the file ends first
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "record_io/input_item.h"

namespace record_io {

std::string_view peek_file_start(std::int32_t unit);
std::optional<std::string_view> peek_text_record(std::int32_t unit);
void read_plain_values(std::int32_t unit, std::span<double> out);
void read_plain_values(std::int32_t unit, std::span<double> first_piece, real_pieces* pieces);
bool only_blanks_remain(std::int32_t unit);

}  // namespace record_io
