// One more line after the report of a failed READ, on a terminal only: where in its
// file the statement stood.
//
// failure_context(statement, unit) wipes a progress line (read_progress.h) and returns
// the line to write after the report, LF-ended; "" when the run's settings ask neither
// for terminal notes nor for the context always, the statement is not a READ, or the
// unit is not connected.
// Called before the units are closed.
//   "  in run1/b.txt, line 3: 1.5 2.5 x3\n"      the record the statement was taking:
//                                                 its first 60 characters, a control
//                                                 character or a byte above 126 shown
//                                                 as \t, \r or \xNN, "..." when longer
//   "  in run1/b.txt: the file ends after line 7\n"   the statement needed a record
//                                                 the file does not have
//   "  in run1/b.txt: the file is empty\n"
//   "  run1/b.txt did not exist and was created empty\n"
// The line number counts the LFs before the record, read again from the file only now;
// a file that cannot be read again (a pipe) is named without one, with the record's
// start when the input window still holds it.
#pragma once

#include <cstdint>
#include <string>

#include "record_io/run_end.h"

namespace record_io {

std::string failure_context(statement_keyword statement, std::int32_t unit);

}  // namespace record_io
