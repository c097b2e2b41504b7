// Header records of cube and VASP files, and their refusal.
#include "conversion/header_records.h"

#include "conversion/element_file.h"
#include "conversion/grid_file.h"
#include "conversion/units_of_the_run.h"
#include "record_io/record_io.h"

namespace conversion {

// Each call reads the next record from the structure unit as text, so the header readers move
// through the file in order, one record per call.
std::string next_header_record() { return std::string(record_io::read_text_record(structure_unit)); }

void refuse_record(std::string_view why) {
  record_io::fail_run_with_text(why, record_io::statement_keyword::read, structure_unit);
}

void refuse_input(std::string_view path, std::string_view why) {
  refuse_record(shown_value(path) + ": " + std::string(why));
}

// per_point is multiplied by each count in turn, so the 64-bit check covers the whole total and
// not only the points. Overflow at any of the three steps refuses the grid with its counts shown:
// 2000000000 x 2000000000 x 2000000000 already overflows.
void refuse_grid_size(const std::uint64_t points[3], std::uint64_t per_point) {
  std::uint64_t all = per_point;
  bool overflow = false;
  for (int d = 0; d < 3; ++d) overflow |= __builtin_mul_overflow(all, points[d], &all);
  if (overflow) {
    refuse_record("Grid of " + std::to_string(points[0]) + " x " + std::to_string(points[1]) + " x " +
                  std::to_string(points[2]) + " points is too large");
  }
  // The total fits, so the 32-bit framing of record 6 decides.
  refuse_points_too_many_to_frame(points);
}

}  // namespace conversion
