// The user's element table, named by RHOGRIDMAPPER_ELEMENTS: one row a line,
//   atomic number, symbol, minimum radius
// the three values between blanks or one comma (with blanks around it if you like), as
// value_splitter splits them (a slash ends a value, so it makes a line bad):
//   "27, Co, 1.20"  -> {27, "Co", 1.2}      "23 V 1.1"   -> {23, "V_", 1.1}
//   "14,si,1.5"     -> {14, "si", 1.5}      (the symbol is kept as written)
// Blank lines, lines whose first non-blank character is "#", and a CR before the LF
// are passed over. The atomic number is 0 to 118 (0 for dummy atoms), the symbol one
// or two letters (one letter gets "_" as its second character, as in the built-in
// table), the radius digits with at most one point, 0 to 9.99 (what "f4.2" shows), read
// as a list-directed READ reads a double. A later row for a number replaces an
// earlier one.
//
// parse_element_rows(text, rows) -> {} when every line is good, rows filled; else the
//   first bad line: {3, "the symbol is not one or two letters"}; rows then partly filled.
// read_element_file(path) -> the rows; ends the run (before anything else, status
//   255) when the file cannot be read or holds a bad line:
//     ? RECORDIO Runtime Error:
//     ? Element file "my.elements" cannot be read: The system cannot find the path specified.
//   or
//     ? RECORDIO Runtime Error:
//     ? Element file "my.elements", line 3: the symbol is not one or two letters
//   A file above 1 MiB, or one that is no regular file, cannot be read either.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/atom_labels.h"

namespace conversion {

struct element_file_fault {
  std::size_t line = 0;  // 0: no fault
  std::string_view reason;
};

element_file_fault parse_element_rows(std::string_view text, std::vector<element_row>& rows);

std::vector<element_row> read_element_file(const std::string& path);

// Text for a report: bytes outside printable ASCII shown as "?".
std::string shown_text(std::string_view text);
// shown_text of a value quoted in a report, at most 200 characters: a longer value keeps
// its first 100 and last 97, joined by "...", so the report keeps its reason.
std::string shown_value(std::string_view text);

}  // namespace conversion
