// The units the converter connects, the control file's name, and the edit formats more
// than one step writes with. Every unit number and shared format is defined here only.
//
//   control_unit   20   "rhogridmapper.in", read once at the start and closed
//   structure_unit 10   <prefix><name>.xsf of the data set under way (structure_file.h)
//   output_unit    11   <prefix><name>.in, then <prefix><name>.data
//
//   text_line_format           "(a)"     one character value as a record:  "x" -> "x"
//   blank_lines_then_text      "(//,a)"  two empty records, then the value
// A failure report names a unit by these numbers ("READ(UNIT=10"), so they are part of
// the output and must not change.
#pragma once

#include <cstdint>

#include "record_io/edit_format.h"

namespace conversion {

constexpr std::int32_t control_unit = 20;
constexpr std::int32_t structure_unit = 10;
constexpr std::int32_t output_unit = 11;

constexpr char control_file_name[] = "rhogridmapper.in";

constexpr record_io::edit_format text_line_format{"(a)"};
constexpr record_io::edit_format blank_lines_then_text{"(//,a)"};

}  // namespace conversion
