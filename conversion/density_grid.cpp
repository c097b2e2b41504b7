// The density step: the DATAGRID_3D block of a structure file becomes the grid in bohr.
#include "conversion/density_grid.h"

#include <cmath>

#include "conversion/grid_file.h"
#include "conversion/phase_times.h"
#include "conversion/units_of_the_run.h"
#include "record_io/record_io.h"

namespace conversion {

using namespace record_io;

namespace {

constexpr edit_format volume_format{"(a,f12.5)"};

// Divided, not multiplied by a reciprocal: the printed digits depend on it.
vec3 in_bohr(const double v[3]) {
  return {v[0] / bohr_in_angstrom, v[1] / bohr_in_angstrom, v[2] / bohr_in_angstrom};
}

// The product of the interval counts as a double. It is exact wherever the grid can
// exist; far beyond, it is the rounded product instead of a wrapped one.
double interval_product(const std::int32_t counts[3]) {
  std::int64_t p = static_cast<std::int64_t>(intervals(counts[0])) * intervals(counts[1]);
  std::int64_t q = 0;
  if (__builtin_mul_overflow(p, static_cast<std::int64_t>(intervals(counts[2])), &q)) {
    return static_cast<double>(p) * static_cast<double>(intervals(counts[2]));
  }
  return static_cast<double>(q);
}

// The array for the grid's extents; a number of values that cannot be represented
// ends the run like a refused request.
density_array allocate_density(density_grid& grid) {
  std::size_t points = 1;
  for (int d = 0; d < 3; ++d) {
    grid.extents[d] = grid.counts[d] > 0 ? static_cast<std::size_t>(grid.counts[d]) : 0;
    if (__builtin_mul_overflow(points, grid.extents[d], &points)) fail_run(code::buffer_allocation_failed);
  }
  return density_array(points);
}

}  // namespace

std::int32_t intervals(std::int32_t count) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(count) - 1u);
}

vec3 cross_product(const vec3& a, const vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void read_density_grid(const data_set& set, structure_file& structure, density_grid& grid) {
  structure.find_grid();
  double origin[3] = {0, 0, 0}, span[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  structure.read({std::span<std::int32_t>(grid.counts)});
  refuse_grid_too_long_to_frame(grid.counts);
  structure.read({std::span<double>(origin)});
  for (auto& v : span) structure.read({std::span<double>(v)});

  grid.origin = in_bohr(origin);
  for (int d = 0; d < 3; ++d) {
    const vec3 v = in_bohr(span[d]);
    // Order of the sum fixed (x, z, then y): the printed lengths depend on it.
    grid.span_lengths[d] = std::sqrt((v.x * v.x + v.z * v.z) + v.y * v.y);
    // Each component divided by the interval count: the written steps depend on it.
    const double n = static_cast<double>(intervals(grid.counts[d]));
    grid.steps[d] = {v.x / n, v.y / n, v.z / n};
  }
  const vec3 cross = cross_product(grid.steps[0], grid.steps[1]);
  const vec3& del3 = grid.steps[2];
  // Order of the sum fixed (x, z, then y): the volume and the integral depend on it.
  grid.voxel_volume = (del3.x * cross.x + del3.z * cross.z) + del3.y * cross.y;

  grid.density = allocate_density(grid);
  // Console texts fixed, blanks included.
  // The cell volume is the interval product times the voxel, not a product of lengths.
  write_formatted(default_unit, volume_format,
                  " Cell Volume :", interval_product(grid.counts) * grid.voxel_volume);
  write_formatted(default_unit, blank_lines_then_text, " Read rho, be patient ...");

  const std::size_t n1 = grid.extents[0], n2 = grid.extents[1], n3 = grid.extents[2];
  phase_clock clock(set.settings->phase_times);
  structure.read({std::span<double>(grid.density.data(), grid.density.size())});
  clock.report("read");

  // The distinct points only, in file order: the last point of each direction repeats
  // the first. Summation order fixed: the printed integral depends on it.
  double density_sum = 0.0;
  for (std::size_t k = 0; k + 1 < n3; ++k) {
    for (std::size_t j = 0; j + 1 < n2; ++j) {
      const double* row = grid.density.data() + n1 * (j + n2 * k);
      for (std::size_t i = 0; i + 1 < n1; ++i) density_sum += row[i];
    }
  }
  clock.report("sum");
  write_formatted(default_unit, volume_format, " Sum rho     :", density_sum * grid.voxel_volume);
}

}  // namespace conversion
