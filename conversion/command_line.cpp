// The program's arguments: --help, --version, or none for the run.
#include "conversion/command_line.h"

#include <string>

#include "conversion/console_answer.h"
#include "conversion/convert_command.h"
#include "conversion/run_driver.h"
#include "record_io/host/platform.h"
#include "record_io/run_end.h"
#include "record_io/terminal_text.h"

#ifndef RGM_VERSION
// Without a version from the build, --version prints "rhogridmapper unknown".
#define RGM_VERSION "unknown"
#endif
#ifndef RGM_COMMIT
// An empty commit by default, so the check on its size leaves the commit part out of the version
// line.
#define RGM_COMMIT ""
#endif

namespace conversion {

namespace {

// The text that --help writes on standard output; its layout is printed byte for byte, so any edit
// changes the answer users see.
constexpr std::string_view usage_text =
    "usage: rhogridmapper [--help | --version]\n"
    "       rhogridmapper convert [options] FILE...\n"
    "\n"
    "Converts the data sets named in rhogridmapper.in, in the working directory:\n"
    "  line 1     path prefix glued in front of every name (a directory ends with '/';\n"
    "             a blank line means the working directory)\n"
    "  line 2     number of data sets, in columns 1-4\n"
    "  line 3...  one base name per data set\n"
    "For each name it reads <prefix><name>.xsf and writes <prefix><name>.in (the atoms,\n"
    "in bohr) and <prefix><name>.data (the density grid as sequential unformatted\n"
    "records), replacing earlier files of those names, and prints a summary.\n"
    "Any failure ends the run with a report on standard error and exit status 255.\n"
    "\n"
    "convert reads XSF, Gaussian cube and VASP CHGCAR-family files named on the command\n"
    "line, told by their content, and writes <stem>.in and <stem>.data for each:\n"
    "  --output-dir DIR                 the outputs in DIR (made if missing)\n"
    "  --beside                         each file's outputs in its own directory\n"
    "  --value ID | --value #K          a cube's orbital id, or the K-th value a point\n"
    "  --repeated-planes auto|keep|drop a cube's repeated last planes\n"
    "  --elements Si,O                  the elements of a VASP 4 file\n"
    "  --block N                        the block of a VASP file (2: magnetisation)\n"
    "  --values per-volume|as-is        VASP values divided by the cell volume or not\n"
    "  --keep-going                     go on with the next file after a failed one\n"
    "See rhogridmapper convert --help.\n"
    "\n"
    "Environment:\n"
    "  TABSIZE                    tab width of input records (unset: 8; 0 keeps a TAB)\n"
    "  RHOGRIDMAPPER_THREADS      cores for the grid, 1 to 64 (unset: those usable, at most 8)\n"
    "  RHOGRIDMAPPER_PHASE_TIMES  1: the time of each long phase on standard error\n"
    "  RHOGRIDMAPPER_XSF          extended: also element symbols, BEGIN_BLOCK_DATAGRID_3D\n"
    "                             headers and molecules (ATOMS), as other programs write\n"
    "  RHOGRIDMAPPER_ELEMENTS     a file of rows 'atomic number, symbol, minimum radius'\n"
    "                             that add to or replace rows of the built-in element table\n"
    "  RHOGRIDMAPPER_NOTES        always: the line of context after a failure (the place of\n"
    "                             a read, the file the host refused) also when standard\n"
    "                             error is no terminal (unset: on a terminal only)\n";

// The second line of every refusal on standard error, after the line naming the argument.
constexpr std::string_view usage_line = "? usage: rhogridmapper [--help | --version | convert [options] FILE...]\n";

// Writes straight to the handle, outside the run's guard, so a refused write here neither fails
// nor changes the exit status.
void put(record_io::platform::file_handle to, std::string_view text) {
  // Nothing is left to report to when standard error refuses a write.
  (void)record_io::platform::write_bytes(to, text.data(), text.size());
}

// Builds one line from the reason and the argument as a terminal would show it, then writes it and
// the usage line; the 255 it returns becomes the exit status.
int refuse(std::string_view what, std::string_view argument) {
  std::string line = "? rhogridmapper: ";
  line.append(what).append(" '").append(record_io::shown_on_terminal(argument)).append("'\n");
  put(record_io::platform::standard_error(), line);
  put(record_io::platform::standard_error(), usage_line);
  return 255;
}

}  // namespace

// The order of the tests matters: "convert" takes every later argument, so its options never reach
// the checks for --help and --version below.
int run_command_line(std::span<const char* const> arguments) {
  // arguments[0] is the program's own name, so a size of 1 or less (an empty span included) means
  // the run.
  if (arguments.size() <= 1) return run_converter();
  if (std::string_view(arguments[1]) == "convert") return run_convert_command(arguments.subspan(2));
  const std::string_view request = arguments[1];
  if (request != "--help" && request != "--version") return refuse("unknown argument", request);
  // Only the request itself may follow the program's name: "--version x" is refused, naming 'x'.
  if (arguments.size() > 2) return refuse("unexpected argument", arguments[2]);
  if (request == "--help") return answer_on_console(usage_text);
  // The version is joined to the text when compiled, as adjacent string literals.
  std::string line = "rhogridmapper " RGM_VERSION;
  // With a commit "1a2b3c4" the line becomes "rhogridmapper 1.0.0 (commit 1a2b3c4)".
  if (std::string_view(RGM_COMMIT).size() > 0) line.append(" (commit " RGM_COMMIT ")");
  line.push_back('\n');
  // Gives 0, or 255 when standard output refuses the write.
  return answer_on_console(line);
}

}  // namespace conversion
