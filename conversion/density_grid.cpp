// The density step: the DATAGRID_3D block of a structure file becomes the grid in bohr,
// with the cell volume and the integrated density on the console.
//
// Grid block (unit 10, after the atoms):
//   ... DATAGRID_3D ...    first record whose first value contains the keyword
//   N1 N2 N3               points along each spanning vector (periodic: the last point
//   ox oy oz               of each direction repeats the first)
//   v1x v1y v1z            spanning vectors, angstrom
//   v2x v2y v2z
//   v3x v3y v3z
//   values ...             N1*N2*N3 values, first index fastest, any number a record
#include <cmath>
#include <limits>

#include "conversion/conversion.h"
#include "conversion/phase_times.h"
#include "record_io/record_io.h"

namespace conversion {

using namespace record_io;

namespace {

constexpr std::int32_t structure_unit = 10;

constexpr edit_format volume_format{"(a,f12.5)"};
constexpr edit_format notice_format{"(//,a)"};

vec3 in_bohr(const double v[3]) {
  return {v[0] / bohr_in_angstrom, v[1] / bohr_in_angstrom, v[2] / bohr_in_angstrom};
}

// count - 1 with the wrap-around of 32-bit integers.
std::int32_t intervals(std::int32_t count) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(count) - 1u);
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

// Memory for the density values; a size that cannot be represented ends the run like
// a refused request.
double* allocate_density(density_grid& grid) {
  std::uint64_t points = 1;
  for (int d = 0; d < 3; ++d) {
    grid.extents[d] = grid.counts[d] > 0 ? static_cast<std::size_t>(grid.counts[d]) : 0;
    if (__builtin_mul_overflow(points, static_cast<std::uint64_t>(grid.extents[d]), &points)) {
      fail_run(code::buffer_allocation_failed);
    }
  }
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(points, std::uint64_t{8}, &bytes) ||
      bytes > std::numeric_limits<std::size_t>::max()) {
    fail_run(code::buffer_allocation_failed);
  }
  auto* density = static_cast<double*>(platform::allocate_large(static_cast<std::size_t>(bytes)));
  if (density == nullptr) fail_run(code::buffer_allocation_failed);
  return density;
}

}  // namespace

vec3 cross_product(const vec3& a, const vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void read_density_grid(const data_set& set, density_grid& grid) {
  scan_for_keyword("DATAGRID_3D");
  double origin[3] = {0, 0, 0}, span[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  read_list_directed(structure_unit, {std::span<std::int32_t>(grid.counts)});
  read_list_directed(structure_unit, {std::span<double>(origin)});
  for (auto& v : span) read_list_directed(structure_unit, {std::span<double>(v)});

  grid.origin = in_bohr(origin);
  for (int d = 0; d < 3; ++d) {
    const vec3 v = in_bohr(span[d]);
    grid.span_lengths[d] = std::sqrt((v.x * v.x + v.z * v.z) + v.y * v.y);
    const double n = static_cast<double>(intervals(grid.counts[d]));
    grid.steps[d] = {v.x / n, v.y / n, v.z / n};
  }
  const vec3 cross = cross_product(grid.steps[0], grid.steps[1]);
  const vec3& del3 = grid.steps[2];
  grid.voxel_volume = (del3.x * cross.x + del3.z * cross.z) + del3.y * cross.y;

  grid.density = allocate_density(grid);
  write_formatted(default_unit, volume_format,
                  {" Cell Volume :", interval_product(grid.counts) * grid.voxel_volume});
  write_formatted(default_unit, notice_format, {" Read rho, be patient ..."});

  const std::size_t n1 = grid.extents[0], n2 = grid.extents[1], n3 = grid.extents[2];
  phase_clock clock(set.settings->phase_times);
  read_list_directed(structure_unit, {std::span<double>(grid.density, n1 * n2 * n3)});
  clock.report("read");

  // The distinct points only, in file order: the last point of each direction repeats
  // the first.
  double density_sum = 0.0;
  for (std::size_t k = 0; k + 1 < n3; ++k) {
    for (std::size_t j = 0; j + 1 < n2; ++j) {
      const double* row = grid.density + n1 * (j + n2 * k);
      for (std::size_t i = 0; i + 1 < n1; ++i) density_sum += row[i];
    }
  }
  clock.report("sum");
  write_formatted(default_unit, volume_format, {" Sum rho     :", density_sum * grid.voxel_volume});
  close_unit(structure_unit);
}

}  // namespace conversion
