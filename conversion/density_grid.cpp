// The density step: the DATAGRID_3D block of a structure file becomes the grid in bohr.
#include "conversion/density_grid.h"

#include <cmath>

#include "conversion/grid_file.h"
#include "conversion/phase_times.h"
#include "conversion/record_order_slabs.h"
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

// The product of three numbers of points as a double. It is exact wherever the grid
// can exist; far beyond, it is the rounded product instead of a wrapped one.
double point_product(std::int32_t a, std::int32_t b, std::int32_t c) {
  std::int64_t p = static_cast<std::int64_t>(a) * b;
  std::int64_t q = 0;
  if (__builtin_mul_overflow(p, static_cast<std::int64_t>(c), &q)) {
    return static_cast<double>(p) * static_cast<double>(c);
  }
  return static_cast<double>(q);
}

// Whether one written number is `expected` to the six decimals ASE writes spanning
// vectors with: half a unit of the sixth decimal, and room for what reading the two
// texts and forming the product may add (far less than 1e-12 (1 + |x|)).
bool equal_to_six_decimals(double written, double expected) {
  return std::fabs(written - expected) <= 0.5e-6 + 1e-12 * (1.0 + std::fabs(expected));
}

bool equal_to_six_decimals(const double (&written)[3], const double (&expected)[3]) {
  for (int k = 0; k < 3; ++k) {
    if (!equal_to_six_decimals(written[k], expected[k])) return false;
  }
  return true;
}

// The distinct points only, in file order: the last point of each direction repeats
// the first (a molecule's box keeps it). Summation order fixed: the printed integral
// depends on it.
double kept_points_sum(const density_grid& grid) {
  const std::size_t n1 = grid.extents[0], n2 = grid.extents[1];
  const std::size_t m1 = kept_points(grid, 0), m2 = kept_points(grid, 1), m3 = kept_points(grid, 2);
  double density_sum = 0.0;
  // No kept point in one direction: nothing to add, however many rows the others give.
  if (m1 == 0 || m2 == 0 || m3 == 0) return density_sum;
  for (std::size_t k = 0; k < m3; ++k) {
    for (std::size_t j = 0; j < m2; ++j) {
      const double* row = grid.density.data() + n1 * (j + n2 * k);
      for (std::size_t i = 0; i < m1; ++i) density_sum += row[i];
    }
  }
  return density_sum;
}

// Sets the extents; the number of points they hold.
std::size_t density_points(density_grid& grid) {
  std::size_t points = 1;
  for (int d = 0; d < 3; ++d) {
    grid.extents[d] = grid.counts[d] > 0 ? static_cast<std::size_t>(grid.counts[d]) : 0;
    if (__builtin_mul_overflow(points, grid.extents[d], &points)) fail_run(code::buffer_allocation_failed);
  }
  return points;
}

}  // namespace

density_array allocate_density(density_grid& grid) { return density_array(density_points(grid)); }

density_array allocate_density(density_grid& grid, const data_set& set) {
  const std::size_t points = density_points(grid);
  const bool in_slabs = grid.order != value_order::third_index_fastest && record_order_slabs::planes_per_slab(grid) > 0;
  const bool as_the_record = grid.order == value_order::third_index_fastest ? grid.every_plane : in_slabs;
  // Slabs fill the kept points only, and the array holds just those: a grid file made
  // of its pages then has its records' length from the start, and is not cut short
  // before it is named (some 1 ms at 100 x 100 x 100 points on ext4).
  std::size_t stored = points;
  if (in_slabs) {
    stored = 1;
    for (int d = 0; d < 3; ++d) stored *= kept_points(grid, d);
  }
  const std::size_t held = stored > 0 ? stored : points;
  density_array a = as_the_record ? density_in_grid_file(set, grid, held) : density_array(held);
  // The host hands out the pages that the values will fill on a core the read leaves
  // idle, from now on: beside a decompressing thread, in the time it or the reader
  // waits for the other.
  a.start_pages(stored, set.settings->record_layer.workers > 1,
                unit_spare_helper(structure_unit) ? side_work::spare_time : side_work::kept_thread);
  return a;
}

bool spans_written_by_ase(const std::int32_t (&counts)[3], const double (&span)[3][3], const double (&cell)[3][3]) {
  for (int d = 0; d < 3; ++d) {
    const std::int32_t n = counts[d];
    if (n < 1) return false;
    // As ASE forms it: the cell vector times N + 1, then divided by N.
    double expected[3];
    for (int k = 0; k < 3; ++k) expected[k] = cell[d][k] * (static_cast<double>(n) + 1.0) / static_cast<double>(n);
    if (!equal_to_six_decimals(span[d], expected) || equal_to_six_decimals(span[d], cell[d])) return false;
  }
  return true;
}

std::int32_t intervals(std::int32_t count) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(count) - 1u);
}

std::size_t kept_points(const density_grid& grid, int d) {
  const std::size_t extent = grid.extents[d];
  return grid.every_plane || extent == 0 ? extent : extent - 1;
}

std::int32_t mesh_number(const density_grid& grid, int d) {
  return grid.every_plane ? grid.counts[d] : intervals(grid.counts[d]);
}

vec3 cross_product(const vec3& a, const vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void read_density_grid(const data_set& set, structure_file& structure, density_grid& grid) {
  structure.find_grid();
  double origin[3] = {0, 0, 0}, span[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  structure.read_grid_counts(grid.counts);
  grid.every_plane = structure.molecule_box();
  refuse_grid_too_long_to_frame(grid.counts, grid.every_plane);
  structure.read({std::span<double>(origin)});
  for (auto& v : span) structure.read({std::span<double>(v)});
  const structure_file::cell_vectors* cell = structure.periodic_cell();
  const bool by_ase = cell != nullptr && spans_written_by_ase(grid.counts, span, *cell);
  if (by_ase) {
    // N periodic points a direction, each one kept: the grid record holds them all.
    grid.every_plane = true;
    refuse_grid_too_long_to_frame(grid.counts, true);
  }

  grid.origin = in_bohr(origin);
  for (int d = 0; d < 3; ++d) {
    const vec3 v = in_bohr(by_ase ? (*cell)[d] : span[d]);
    grid.span_lengths[d] = vector_length(v);
    // Each component divided by the interval count (the cell's points for ASE's
    // grid): the written steps depend on it.
    const double n = static_cast<double>(by_ase ? grid.counts[d] : intervals(grid.counts[d]));
    grid.steps[d] = {v.x / n, v.y / n, v.z / n};
  }
  grid.voxel_volume = triple_product(grid.steps);

  grid.density = allocate_density(grid, set);
  if (grid.every_plane) {
    write_formatted(default_unit, text_line_format,
                    by_ase ? " written by ASE: N points a direction, steps cell/N"
                           : " A molecule's box, not periodic: every plane of the grid kept");
  }
  // Console texts fixed, blanks included.
  // The cell volume is the number of voxels times the voxel, not a product of
  // lengths: the intervals of the points written, or ASE's points.
  const std::int32_t* n = grid.counts;
  const double voxels = by_ase ? point_product(n[0], n[1], n[2])
                               : point_product(intervals(n[0]), intervals(n[1]), intervals(n[2]));
  print_cell_volume(voxels * grid.voxel_volume);
  print_read_notice();

  phase_clock clock(set.settings->phase_times);
  double density_sum = 0.0;
  if (const std::size_t planes = record_order_slabs::planes_per_slab(grid); planes > 0) {
    const record_order_slabs::helpers helpers = record_order_slabs::helpers_for_unit(grid, planes, structure_unit);
    record_order_slabs slabs(grid, planes, 1.0, helpers.workers, helpers.where);
    structure.read_grid_values(input_item(slabs.first_piece(), slabs), grid.counts);
    density_sum = slabs.finish();
    clock.report("read");
  } else {
    structure.read_grid_values(std::span<double>(grid.density.data(), grid.density.size()), grid.counts);
    clock.report("read");
    density_sum = kept_points_sum(grid);
  }
  clock.report("sum");
  print_sum_rho(density_sum * grid.voxel_volume);
}

double vector_length(const vec3& v) {
  // Order of the sum fixed (x, z, then y): the printed lengths depend on it.
  return std::sqrt((v.x * v.x + v.z * v.z) + v.y * v.y);
}

double triple_product(const vec3 (&v)[3]) {
  const vec3 cross = cross_product(v[0], v[1]);
  // Order of the sum fixed (x, z, then y): the volume and the integral depend on it.
  return (v[2].x * cross.x + v[2].z * cross.z) + v[2].y * cross.y;
}

// Console texts fixed, blanks included.
void print_cell_volume(double volume) { write_formatted(default_unit, volume_format, " Cell Volume :", volume); }

void print_read_notice() { write_formatted(default_unit, blank_lines_then_text, " Read rho, be patient ..."); }

double add_values(double sum, double* values, std::size_t count, double divisor) {
  if (divisor == 1.0) {
    for (std::size_t i = 0; i < count; ++i) sum += values[i];
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      values[i] /= divisor;
      sum += values[i];
    }
  }
  return sum;
}

void print_sum_rho(double integral) { write_formatted(default_unit, volume_format, " Sum rho     :", integral); }

}  // namespace conversion
