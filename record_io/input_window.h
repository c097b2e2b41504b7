// The input window of a unit: bytes read from the file and not yet taken, and the
// current record. The one owner of in_data, in_next and in_fill.
//
//   read_text_record(unit)   (units.h) the next line, its LF taken
//   fill_input(u)            reads more of the file into the window, first moving the
//                            untaken bytes to the front (and growing the window when it
//                            is full) -> false when the host reports the end of the file
//                            and nothing was added
#pragma once

#include "record_io/unit_connection.h"

namespace record_io {

bool fill_input(unit_connection& u);

}  // namespace record_io
