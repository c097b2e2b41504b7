// A Gaussian cube file on unit 10 (connected, nothing read) becomes the atoms file and
// the grid file of its data set, with the console lines of an XSF data set.
//
//   record 1-2   free text; record 1 shown on the console (" title   : ...")
//   record 3     natoms, origin x y z (a fifth number is passed over); natoms < 0: an
//                orbital cube, whose atoms are followed by a data-set record
//   record 4-6   count N and voxel vector of each direction; all counts > 0: lengths in
//                bohr; all < 0: every length of the file (origin, voxels, atoms) in
//                angstrom, divided by bohr_in_angstrom. A 0 or mixed signs: refused
//   |natoms| atom records  Z, charge, x y z (further words passed over)
//   data-set record  "M id1 ... idM", its ids continued over records as needed; with
//                natoms >= 0 optional: only a record of integers whose first is the
//                number of the others is one ("1 1" of some writers)
//   values       N1*N2*N3*M numbers (M = 1 without a data-set record), the third index
//                fastest and the M values of a point together; line ends mean nothing;
//                only blanks may follow them
// The grid file: origin and steps (the voxel vectors) as they are, every point and
// value as read, in the order read (no transpose). M > 1: the value chosen by
// --value (an id, or #K its position); without one the file is refused:
//   "3 values a point (ids 6 7 8): choose one with --value ID or --value #K"
// M = 1: a --value other than #1 or the one id (1 without a data-set record) is refused:
//   "--value 7: h2o.cube holds one value a point (id 1)"
// Planes: a writer known to repeat the first plane of each direction as the last
// (record 2 holds "castep2cube") has the last planes dropped when each equals its
// first; the console says " Last planes repeat the first: dropped". Every other file
// keeps every plane, pp.x's (" Cubfile created from PWScf calculation", " Cubefile
// ...") among them: it writes N points, and a slab's last plane of vacuum may equal
// its first. --repeated-planes keep|drop decides for any file; planes dropped that
// differ from the first are said to:
//   " Last planes dropped as --repeated-planes drop asks; they differ from the first"
// Console: the open line (already written), the title, " nb of atoms :" and the atom
// lines, " Cell Volume :" (points written times the voxel volume), the read notice,
// " Sum rho     :" (their sum times the voxel volume), the grid summary.
// Refused (READ on unit 10, with the record named): any header record without the
// numbers of its place, an atom record that is not "Z charge x y z", a count of 0,
// counts of mixed signs, a grid too large (header_records.h), a value that is no
// number, too few values, anything but blanks after them.
#pragma once

#include "conversion/convert_options.h"
#include "conversion/data_set.h"

namespace conversion {

void convert_cube_file(const data_set& set, const convert_options& options);

}  // namespace conversion
