// The density step: the DATAGRID_3D block of the structure file becomes the grid in
// bohr, with the cell volume and the integrated density on the console.
//
// Grid block (after the atoms):
//   ... DATAGRID_3D ...    first record whose first value contains the keyword (the
//                          extended reading passes over a block header and its name,
//                          structure_file.h)
//   N1 N2 N3               points along each spanning vector (periodic: the last point
//   ox oy oz               of each direction repeats the first)
//   v1x v1y v1z            spanning vectors, angstrom
//   v2x v2y v2z
//   v3x v3y v3z
//   values ...             N1*N2*N3 values, first index fastest, any number a record
// Example: counts 4 4 4, a cube of edge 5.43 angstrom, every value 0.5 ->
//   steps of 3.4204 bohr, voxel 40.0159, " Cell Volume :  1080.42988",
//   27 distinct values, " Sum rho     :   540.21494".
// A molecule's box (structure_file.h: molecule_box(), the extended reading only) is not
// periodic: every plane is real data and kept, in the sum and in the grid file (M = N),
// with the same steps span / (N - 1); the console says so before the cell volume:
//   " A molecule's box, not periodic: every plane of the grid kept"
// A grid written by ASE (the extended reading, with the cell of PRIMVEC:
// structure_file.h periodic_cell()) holds N periodic points a direction and no
// repeated boundary plane, and its spanning vectors are the cell vectors times
// (N + 1) / N (spans_written_by_ase): every plane is kept (M = N), the steps are
// cell / N, the cell volume that of PRIMVEC, and the console says so before the cell
// volume:
//   " written by ASE: N points a direction, steps cell/N"
// Example: PRIMVEC 4 0 0 / 0 4.5 0 / 0 0 5, counts 3 3 4, spanning vectors 5.333333 0 0
//   / 0 6.000000 0 / 0 0 6.250000 -> Nb mesh 3 3 4, steps 4/3, 1.5 and 1.25 angstrom in
//   bohr, Cell Volume the cell's 90 angstrom^3 in bohr^3 (607.35080).
// Otherwise a count of 1 divides by zero and goes on (infinite steps, NaN volume);
// counts of 0 and less hold no values. Fails when the keyword or a value is missing
// (READ on unit 10), when the grid record could never be framed (grid_file.h: checked
// as soon as the counts are read, and again for ASE's grid once the spanning vectors
// are), or when the array cannot be held ("Buffer allocation failed").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "conversion/data_set.h"
#include "conversion/density_array.h"
#include "conversion/lengths.h"
#include "conversion/structure_file.h"

namespace conversion {

// How the values lie in memory: the first index fastest (the XSF and VASP order), the
// third index fastest (the cube order, which is the grid file's), or the kept points
// only in the grid file's order (record_order_slabs.h), the array's first M1*M2*M3
// values being the grid record.
enum class value_order { first_index_fastest, third_index_fastest, record };

// The grid of one data set, from the grid block to the grid file. The XSF grid holds
// the boundary points (the last point of each direction repeats the first) and the
// grid file takes the distinct ones; a grid read whole, a molecule's box or ASE's
// periodic points (every_plane) takes them all.
struct density_grid {
  std::int32_t counts[3] = {0, 0, 0};  // points along each spanning vector, as read
  vec3 origin;                         // bohr
  double span_lengths[3] = {0, 0, 0};  // lengths of the whole spanning vectors (the cell's), bohr
  vec3 steps[3];                       // spanning vector / (count - 1), or cell / count
  double voxel_volume = 0.0;           // steps[2] . (steps[0] x steps[1]), signed
  std::size_t extents[3] = {0, 0, 0};  // max(count, 0)
  density_array density;               // extents[0] x extents[1] x extents[2], in `order`
                                       // (of which M1 x M2 x M3 used in record order)
  value_order order = value_order::first_index_fastest;
  bool every_plane = false;            // every point kept: a molecule's box, ASE's, a grid read whole
  std::string summary_note;            // a console line after the grid summary ("": none)
};

// Points of direction d that the sum and the grid file take: the extent, less the
// last point (which repeats the first) unless every plane is kept ({4,4,4} -> 3 each;
// 0 -> 0).
std::size_t kept_points(const density_grid& grid, int d);
// Record 1's number for direction d: the count, or intervals(count) unless every plane
// is kept.
std::int32_t mesh_number(const density_grid& grid, int d);

void read_density_grid(const data_set& set, structure_file& structure, density_grid& grid);

// c = a x b, one double operation per product and difference:
//   ((1,0,0), (0,1,0)) -> (0,0,1)
vec3 cross_product(const vec3& a, const vec3& b);

// Pieces the cube and VASP readers share with this step:
//   allocate_density(grid)  extents = max(count, 0) each, and the array for them; a
//                           number of values that cannot be represented ends the run
//                           with "Buffer allocation failed"
//   allocate_density(grid, set)  the same, for a grid whose values will lie as the
//                           grid record reads when they are all in: read in record
//                           order (record_order_slabs.h), or third index fastest with
//                           every plane kept (grid.order and every_plane set before):
//                           the array is then the grid file's own pages where the host
//                           allows (grid_file.h: density_in_grid_file); read in record
//                           order, it holds the kept points only (M1 x M2 x M3 values)
//   vector_length(v)        sqrt((x*x + z*z) + y*y), in that order
//   triple_product(v)       v[2] . (v[0] x v[1]), sums in the order x, z, y:
//                           the voxel volume of three steps
//   print_cell_volume(x)    " Cell Volume :" and x in f12.5
//   print_read_notice()     two empty lines, " Read rho, be patient ..."
//   print_sum_rho(x)        " Sum rho     :" and x in f12.5
//   add_values(sum, v, n, d)  sum + v[0] + v[1] + ... in that order, each v[i] first
//                           replaced by v[i] / d unless d is 1 (a VASP grid's volume)
density_array allocate_density(density_grid& grid);
density_array allocate_density(density_grid& grid, const data_set& set);
double vector_length(const vec3& v);
double triple_product(const vec3 (&v)[3]);
void print_cell_volume(double volume);
void print_read_notice();
void print_sum_rho(double integral);
double add_values(double sum, double* values, std::size_t count, double divisor);

// Whether the spanning vectors are ASE's for N periodic points on the cell: for every
// direction N >= 1, each component of the span within half a unit of the sixth decimal
// (the decimals ASE writes them with) of x = cell * (N + 1) / N, widened by
// 1e-12 (1 + |x|) for reading and forming them, and the span not also the cell vector
// within the same (a general grid spanning its cell, or a direction whose two readings
// the text cannot tell apart). A direction of 1 point is ASE's when its span is twice
// the cell vector.
//   counts {3, 3, 4}, cell diag(4, 4.5, 5), spans diag(5.333333, 6.000000, 6.25) -> true
//   the same with spans diag(4, 4.5, 5), the cell                               -> false
//   the same with the first span 5.333335 (2e-6 off)                             -> false
//   counts {1, 3, 4}, first span (8, 0, 0), the rest as above                    -> true
bool spans_written_by_ase(const std::int32_t (&counts)[3], const double (&span)[3][3], const double (&cell)[3][3]);

// count - 1 with the wrap-around of 32-bit integers: 4 -> 3, 0 -> -1,
// -2147483648 -> 2147483647.
std::int32_t intervals(std::int32_t count);

}  // namespace conversion
