// A data set of the run: the prefix and base name from the control file, and the
// settings of the run, shared by its steps; the names of its files.
//
//   compose_file_name(set, ext) -> trimmed prefix + trimmed name + ext, 256 characters:
//       ("run1/", "si", ".in") -> "run1/si.in" followed by 246 blanks
//   refuse_control_file(name, unit) -> returns when `name` is not the control file;
//       when it is (the same file, however named: "./rhogridmapper.in", a link) the run
//       ends with "Output file would replace the control file" for OPEN on `unit`.
#pragma once

#include <cstdint>
#include <string_view>

#include "conversion/fixed_text.h"
#include "conversion/program_settings.h"

namespace conversion {

struct data_set {
  const entry_text* prefix;
  const entry_text* name;
  const program_settings* settings;
};

file_name_text compose_file_name(const data_set& set, std::string_view extension);

void refuse_control_file(const file_name_text& file_name, std::int32_t unit);

}  // namespace conversion
