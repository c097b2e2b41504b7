// One more line after the report of a failure about a file, on a terminal (or, when the
// run's settings ask for it, wherever standard error goes): where in its file a READ
// stood, or which file the host refused and why.
//
// failure_context(failure, settings) wipes a progress line (read_progress.h) and returns
// the line to write after the report, LF-ended; "" when the run's settings ask for no
// notes (run_settings.h), or the failure names no place and no refused file. Called by
// the guard (run_end.h) before the units are closed.
//   OPEN, WRITE or CLOSE refused by the host, for a file the failure names
//   (run_failure.h: fail_run_host, fail_run_with_text with an errno): the file and the
//   host's reason (host/platform.h, reason_text)
//   "  out/si.data: No such file or directory\n"
//   "  run1: is a directory, not a file\n"
//   "  si.data: No space left on device\n"
//   READ on a connected unit: the place
//   "  in run1/b.txt, line 3, column 5: 1.5 2.5 x3\n"
//                                                 the record the statement was taking,
//                                                 the column (counted in bytes) of the
//                                                 value it failed on when it failed on
//                                                 one; of a record longer than 60
//                                                 characters the 60 from 20 before that
//                                                 value (or from its start), "..." where
//                                                 it goes on; a control character or a
//                                                 byte above 126 shown as \t, \r or \xNN
//   "  in run1/b.txt, line 1, column 652: ...9.0 10.0 x 12.0 ...\n
//   "  in run1/b.txt: the file ends after line 7\n"   the statement needed a record
//                                                 the file does not have
//   "  in run1/b.txt: the file is empty\n"
//   "  run1/b.txt did not exist and was created empty\n"
// The line number counts the LFs before the record, read again from the file only now;
// a file that cannot be read again (a pipe) is named without one, with the record's
// start when the input window still holds it.
//
// set_failure_hint(unit, explain): a caller that knows what a failure of its next
// statements on `unit` may mean gives a function; when a READ on that unit fails,
// explain(record, file_ended) gets the start of the record (empty when the file had
// ended) and returns "" or a text, which follows the context line as one more line
// indented by two blanks. set_failure_hint(unit, nullptr) takes it back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "record_io/run_failure.h"
#include "record_io/run_settings.h"

namespace record_io {

std::string failure_context(const run_failure& failure, const run_settings& settings);

using failure_hint = std::string (*)(std::string_view record, bool file_ended);
void set_failure_hint(std::int32_t unit, failure_hint explain);

}  // namespace record_io
