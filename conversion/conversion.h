// The converter: reads "rhogridmapper.in", converts each data set it names.
#pragma once

namespace conversion {

// The whole run; ends the process (status 0, or 255 after a failure report).
[[noreturn]] void run_converter();

}  // namespace conversion
