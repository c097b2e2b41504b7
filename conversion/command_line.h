// The program's arguments. The run itself takes none; two requests answer and touch
// no file:
//   rhogridmapper              the run (run_driver.h), every byte as without this module
//   rhogridmapper convert ...  files named on the command line (convert_command.h)
//   rhogridmapper --help       usage text on standard output -> status 0
//   rhogridmapper --version    "rhogridmapper 1.0.0 (commit 1a2b3c4)" on standard
//                              output ("rhogridmapper 1.0.0" when the build knew no
//                              commit) -> status 0
// Fails, with two lines on standard error and status 255, for anything else:
//   rhogridmapper --frobnicate      "? rhogridmapper: unknown argument '--frobnicate'"
//   rhogridmapper --help extra      "? rhogridmapper: unexpected argument 'extra'"
//   each followed by                "? usage: rhogridmapper [--help | --version |
//                                    convert [options] FILE...]" (one line)
//   (an argument shown as a terminal may show it: "\x1B[2J" for ESC [ 2 J)
// An answer that standard output refuses (a full device, a closed descriptor) ends with
// the report of a refused console write and status 255:
//   "? System Error:" / "? There is not enough space on the disk." / "? WRITE(UNIT=*,..."
#pragma once

#include <span>
#include <string_view>

namespace conversion {

// The exit status for a request or a refusal; a run ends the process itself.
int run_command_line(std::span<const char* const> arguments);

}  // namespace conversion
