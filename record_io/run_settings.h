// The settings of a run, given to the record layer when the run starts (start_run) and
// read from here by the statements. The record layer reads nothing from the
// environment itself: the program decides where its settings come from.
//
//   tab_width  a TAB in an input record becomes blanks up to the next multiple of it;
//              0 keeps the TAB as a character                       (default 8)
//   workers    cores a large read, a plain-values scan or a caller's gathering may
//              use; the bytes of every output are the same for any value (default 1)
//   terminal_notes  standard error is a terminal: a long READ keeps a progress line
//              there (read_progress.h), and a failed READ adds a line naming the place
//              in its file after the report (failure_context.h). Off, standard error
//              gets exactly the report                             (default false)
//   context_always  a failed READ adds that line naming its place in its file also
//              when standard error is no terminal (no progress line) (default false)
//
// Tests set them with use_settings() before the statements they try.
#pragma once

namespace record_io {

struct run_settings {
  int tab_width = 8;
  int workers = 1;
  bool terminal_notes = false;
  bool context_always = false;
};

void use_settings(const run_settings& settings);
const run_settings& settings();

}  // namespace record_io
