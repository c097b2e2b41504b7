// The settings of a run. The guard receives them (run_guarded, run_end.h) and hands them
// to its body; a unit is opened with them (open_unit) and its statements read them
// from there. The record layer reads nothing from the environment itself: the program
// decides where its settings come from.
//
//   tab_width  a TAB in an input record becomes blanks up to the next multiple of it;
//              0 keeps the TAB as a character                       (default 8)
//   workers    cores a large read, a plain-values scan or a caller's gathering may
//              use; the bytes of every output are the same for any value (default 1)
//   terminal_notes  standard error is a terminal: a long READ keeps a progress line
//              there (read_progress.h), and a failed READ adds a line naming the place
//              in its file after the report (failure_context.h). Off, standard error
//              gets exactly the report                             (default false)
//   failure_notes  the line after the report of a failed READ (and a caller's hint,
//              failure_context.h) is written also when standard error is no terminal,
//              for a batch log; the progress line stays a terminal's  (default false)
#pragma once

namespace record_io {

struct run_settings {
  int tab_width = 8;
  int workers = 1;
  bool terminal_notes = false;
  bool failure_notes = false;
};

}  // namespace record_io
