// An answer on standard output (the usage text, the version), written as one of the
// run's console writes is.
//
//   answer_on_console("rhogridmapper 1.0\n") -> 0, the text on standard output
//   answer_on_console(text) with standard output refusing the write (> /dev/full, >&-)
//       -> 255, and the report on standard error:
//            ? System Error:
//            ? There is not enough space on the disk.
//            ? WRITE(UNIT=*,...
#pragma once

#include <string_view>

namespace conversion {

int answer_on_console(std::string_view text);

}  // namespace conversion
