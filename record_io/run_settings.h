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
//              in its file after the report, a file the host refused a line naming it
//              and the reason (failure_context.h). Off, standard error gets exactly the
//              report                                              (default false)
//   failure_notes  the line after the report (and a caller's hint, failure_context.h)
//              is written also when standard error is no terminal, for a batch log;
//              the progress line stays a terminal's                (default false)
//   stop_signals  the guard takes the stop signals for the run (host/process.h,
//              catch_stop_signals): a signal asking the process to stop ends the run
//              with its report. A caller that shares the process and handles signals
//              itself (a fuzz engine, whose timer is SIGALRM) says false; the run is
//              then stopped only by that caller                    (default true)
//   windows    the bytes a unit's windows hold (window_sizes below); the bytes of
//              every output are the same for any sizes, except where a statement says
//              it reaches only as far as the window holds (peek_file_start, the
//              context line of a failure on a pipe)
#pragma once

#include <cstddef>

namespace record_io {

// The sizes a unit's windows start at, each at least 1 byte:
//   input               the input window (input_window.h); it grows only for a value
//                       longer than itself                            (default 4 MiB)
//   formatted_output    the output window of a formatted unit        (default 64 KiB)
//   unformatted_output  the output window of an unformatted unit     (default 64 KiB:
//                       it is handed over at every record end, and a long payload
//                       goes out straight from the caller's memory, streamed)
//   decompressed_piece  a piece of a compressed file's text, decompressed ahead of the
//                       reading into a ring of 8 of them; a READ reads a piece where
//                       it was decompressed                            (default 1 MiB)
//   carried             the most bytes of a piece left untaken at its end (a value or
//                       record cut there) that are carried in front of the next piece;
//                       a longer rest goes on in the input window       (default 16 KiB)
// The program keeps the defaults; a caller that runs many small runs in one process
// (a fuzz target) gives small windows, which are cheaper to take and put window
// boundaries inside small files.
struct window_sizes {
  std::size_t input = 4 * 1024 * 1024;
  std::size_t formatted_output = 64 * 1024;
  std::size_t unformatted_output = 64 * 1024;
  std::size_t decompressed_piece = 1024 * 1024;
  std::size_t carried = 16 * 1024;
};

struct run_settings {
  int tab_width = 8;
  int workers = 1;
  bool terminal_notes = false;
  bool failure_notes = false;
  bool stop_signals = true;
  window_sizes windows = {};
};

}  // namespace record_io
