// The program's settings, read from the environment once when the run starts and
// passed down from there; nothing below reads the environment.
//
//   TABSIZE                    tab width of input records:
//       unset, "", longer than 19 characters, or negative -> 8
//       "4" -> 4, "+4" -> 4, "0" -> 0 (a TAB stays a character), "x" -> 0, "12ab" -> 12
//   RHOGRIDMAPPER_THREADS      cores the grid read and the grid record may use:
//       "1" ... "64" -> that many; anything else (or unset) -> the cores this process
//       may run on, at most 8
//   RHOGRIDMAPPER_PHASE_TIMES  "1" -> phase times on standard error (phase_times.h)
// and, not from the environment: standard error a terminal -> terminal notes there
// (a progress line while a large grid is read, a line of context after a failed read).
#pragma once

#include <string_view>

#include "record_io/run_settings.h"

namespace conversion {

struct program_settings {
  record_io::run_settings record_layer;
  bool phase_times = false;
};

program_settings read_program_settings();

int tab_width_from(bool set, std::string_view value);
int worker_count_from(bool set, const char* value, unsigned cores);

}  // namespace conversion
