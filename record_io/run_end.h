// How a run starts and ends: the one guard of the record layer.
//
//   run_guarded(settings, body) -> exit status
//       starts the run: IEEE double, round to nearest, every exception masked; closed
//       standard descriptors taken so that no file lands on them; a refused C++
//       allocation anywhere throws allocation_failure (run_failure.h), 10004 "Buffer
//       allocation failed" with no statement line, never an abort; every signal from
//       outside whose default ends the process (process.h) noted, to stop the run at
//       its next hand-over (stop_if_asked), unless settings.stop_signals is false; a
//       file size limit and a closed pipe are refused writes. Then runs body(settings): the
//       settings are the run's, handed down from here to every statement that needs
//       them (run_settings.h).
//       body returns -> every unit closed (completed records on disk), nothing printed,
//                       0; a refused close fails as below for CLOSE on its unit
//       a run_failure unwinds to here -> a READ on a compressed file that failed for
//                       what it read becomes the damage behind it, when the rest of
//                       the stream is damaged or cut short (decompressed_input.h);
//                       the line of terminal context for a failed READ
//                       taken (failure_context.h) while the units are still open; every
//                       unit closed with the record under way cut back (a file keeps
//                       exactly its complete records, output_window.h); the report
//                       written to standard error, each line ended by LF alone:
//                         ? RECORDIO Runtime Error:            (codes 10000 and up,
//                                                               the caller's own text)
//                         ? System Error:                      (the host's codes, a
//                                                               stop signal)
//                         ? <message text>
//                         ? READ(UNIT=10,...                   (only with a statement)
//                       then the context line (failure_context.h: on a terminal, or
//                       everywhere when the settings ask for failure notes; the place
//                       of a READ, also after the caller's own text, or the file the
//                       host refused and its reason); 255.
//       The previous new-handler is back in force when it returns.
//   A stop signal reads:
//       ? System Error:
//       ? The run was stopped by signal SIGTERM.     (SIGINT, SIGHUP, SIGXCPU, ...)
//       ? WRITE(UNIT=11,...
//
//   run_part_guarded(settings, part) -> true when part returned, false after a failure
//       For a run that goes on past a failed part (one of several input files): called
//       inside run_guarded's body with its settings. part() returns -> true, its units
//       as it left them. A run_failure unwinds to here -> handled as above (the context
//       line, every unit closed with the record under way cut back, the same report),
//       but nothing ends: false, and the run goes on with its next part. A failure that
//       no later part could escape goes on to run_guarded instead, which reports it and
//       ends the run: memory refused (also while the units are closed here), a stop
//       signal, a refused write to the console (WRITE(UNIT=*,...). Each part starts
//       with no failure hint (failure_context.h) of the part before.
// Nothing else in the record layer writes a report, closes units for a failure or ends
// the process; only the program's main turns the status into an exit status.
#pragma once

#include <functional>
#include <string>

#include "record_io/run_failure.h"
#include "record_io/run_settings.h"

namespace record_io {

int run_guarded(const run_settings& settings, const std::function<void(const run_settings&)>& body);
bool run_part_guarded(const run_settings& settings, const std::function<void()>& part);

// From now on a failure of the run removes `path` (a regular file no other run holds)
// once the units are closed, and the report is followed by `note` (LF-ended), when
// the file was there to remove. Replaces the file named before; ("", "") names none.
// For a file that a failure would leave stale beside one the run has rewritten.
// Each run_guarded starts with none.
void remove_at_failure(std::string path, std::string note);

}  // namespace record_io
