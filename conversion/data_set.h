// A data set of the run: the prefix and base name from the control file (or, for a
// file named on the command line, the output directory and the file's stem), and the
// settings of the run, shared by its steps; the names of its files and the guards
// that keep its outputs from replacing its inputs.
//
//   compose_file_name(set, ext) -> prefix + name + ext, cut or padded to 256 characters:
//       ("run1/", "si", ".in") -> "run1/si.in" followed by 246 blanks
//   input_file_name(set) -> the input path when one is given, else <prefix><name>.xsf
//   refuse_bad_name(name, unit) -> returns when the name holds no NUL byte; a NUL would
//       cut the name short for the host ("si.xsf\0.in" opens "si.xsf"), so the run ends
//       with "Bad file specification" (10014) for OPEN on `unit`.
//   open_output_file(set, ext, form) -> the composed name, connected on unit 11. The
//       run ends, for OPEN on unit 11 and before the file is touched, when the name
//       holds a NUL byte ("Bad file specification"), or when the file is the control
//       file ("Output file would replace the control file"; a data set named on the
//       command line has none) or the data set's structure file ("Output file would
//       replace the structure file"), or any other file the run reads or has written
//       (run_files.h). Files are compared by identity: "./si.xsf", a symbolic or a hard
//       link are the same file. An existing FIFO is opened for writing, so that the
//       records stream into its reader.
//   output_refusal(set, file_name) -> "" when open_output_file may connect the name,
//       else the text it fails with ("Output file would replace the control file", ...);
//       a name holding a NUL byte is not looked at here.
//   host_path(name) -> the name as the host sees it: "  run1/si.in   " -> "run1/si.in"
//   console_text(set, text) -> a file name or title for the console: as it is for a
//       data set of the control file (that console is fixed byte for byte), with every
//       control byte escaped for a file named on the command line (terminal_text.h):
//       "a\x1B[2J.cube" -> "a\\x1B[2J.cube"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/fixed_text.h"
#include "conversion/program_settings.h"
#include "record_io/units.h"

namespace conversion {

class run_files;

struct data_set {
  std::string_view prefix;  // trimmed (leading blanks kept)
  std::string_view name;    // trimmed (leading blanks kept)
  const program_settings* settings;
  std::string_view input_path{};  // the file named on the command line; empty in the batch
  run_files* files = nullptr;      // the run's files, when outputs are guarded against them
};

file_name_text compose_file_name(const data_set& set, std::string_view extension);

std::string host_path(const file_name_text& file_name);

std::string input_file_name(const data_set& set);

std::string console_text(const data_set& set, std::string_view text);

void refuse_bad_name(const file_name_text& file_name, std::int32_t unit);

std::string_view output_refusal(const data_set& set, const file_name_text& file_name);

file_name_text open_output_file(const data_set& set, std::string_view extension, record_io::unit_form form);

}  // namespace conversion
