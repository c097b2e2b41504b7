// Formatted WRITE statements whose items are checked against the format as the
// program is built. RGM_CASE 0 builds; every other case is a mistake the compiler
// must refuse, and says which.
#include <cstdint>
#include <span>

#include "record_io/formatted_output.h"

namespace record_io {

constexpr edit_format count_format{"(a,i2)"};

void statements(std::int32_t unit, std::span<const double> position) {
#if RGM_CASE == 0
  write_formatted(unit, "(a,i2)", "n=", 7);
  write_formatted(unit, count_format, "n=", std::int32_t{7});
  write_formatted(unit, "(a,3f12.5)", "at", position);
  write_formatted(unit, "(//,a)", " Read rho");
  write_formatted(unit, "(a,i2)", "only the text");
#elif RGM_CASE == 1
  write_formatted(unit, "(i2)", "x");
#elif RGM_CASE == 2
  write_formatted(unit, count_format, "n=", 7, 8);
#elif RGM_CASE == 3
  write_formatted(unit, "(i2)", {"x"});
#endif
  (void)position;
}

}  // namespace record_io
