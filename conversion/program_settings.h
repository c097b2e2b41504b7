// The program's settings, read from the environment once when the run starts and
// passed down from there; nothing below reads the environment.
//
//   TABSIZE                    tab width of input records:
//       unset, "", longer than 19 characters, or negative -> 8
//       "4" -> 4, "+4" -> 4, "0" -> 0 (a TAB stays a character), "x" -> 0, "12ab" -> 12
//   RHOGRIDMAPPER_THREADS      cores the grid read and the grid record may use:
//       "1" ... "64" -> that many; unset or "" -> the cores this process may run on, at
//       most 8; anything else ("0", "65", "2x", " 4") ends the run before the control
//       file is opened, for "65":
//         ? RECORDIO Runtime Error:
//         ? RHOGRIDMAPPER_THREADS="65" is not a number of cores; accepted: 1 to 64, or unset or empty for the cores the process may run on (at most 8)
//       and exit status 255
//   RHOGRIDMAPPER_PHASE_TIMES  "1" -> phase times on standard error (phase_times.h)
//   RHOGRIDMAPPER_XSF          how structure files are read (structure_file.h):
//       unset or "" -> standard; "extended" -> extended; anything else ends the run
//       before the control file is opened, for "bold":
//         ? RECORDIO Runtime Error:
//         ? RHOGRIDMAPPER_XSF="bold" is not a reading of structure files; accepted: "extended", or unset or empty for the standard reading
//       and exit status 255
//   RHOGRIDMAPPER_ELEMENTS     unset or "": the built-in element table; a file name:
//       that file's rows come first (element_file.h); a file that cannot be read or
//       holds a bad line ends the run before the control file is opened
//   RHOGRIDMAPPER_NOTES        unset or "": the line of context after a failure (the
//       place of a failed read and its hint, structure_file.h; the file the host
//       refused and why) only on a terminal; "always": also when
//       standard error is a file or a pipe, for a batch log; anything else ends the
//       run before the control file is opened, as for RHOGRIDMAPPER_XSF:
//         ? RHOGRIDMAPPER_NOTES="yes" is not a choice of notes; accepted: "always", or unset or empty for notes on a terminal only
// and, not from the environment: standard error a terminal -> terminal notes there
// (a progress line while a large grid is read, a line of context after a failure).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "conversion/atom_labels.h"
#include "record_io/run_settings.h"

namespace conversion {

enum class xsf_reading { standard, extended };

struct program_settings {
  record_io::run_settings record_layer;
  bool phase_times = false;
  xsf_reading reading = xsf_reading::standard;
  std::vector<element_row> elements;  // the user's element table; empty: none
  std::string element_file;           // its name; "" for none
};

// The record layer's part, read before the run starts (it never fails: a refused thread
// count is 0 there), then the rest, read inside the run with that part given (a refused
// thread count, a bad reading or element file fails).
record_io::run_settings read_run_settings();
program_settings read_program_settings(const record_io::run_settings& record_layer);

int tab_width_from(bool set, std::string_view value);
// 0 for a value that names no count ("65"); the failure text for it.
int worker_count_from(bool set, const char* value, unsigned cores);
std::string bad_thread_count_text(std::string_view value);
// false for a value that names no reading ("bold"); `reading` is then unchanged.
bool xsf_reading_from(bool set, std::string_view value, xsf_reading& reading);
// The failure text for such a value; bytes outside printable ASCII shown as "?".
std::string unknown_reading_text(std::string_view value);
// false for a value that names no choice of notes ("yes"); `always` is then unchanged.
bool notes_always_from(bool set, std::string_view value, bool& always);
std::string unknown_notes_text(std::string_view value);

}  // namespace conversion
