// A VASP CHGCAR-family file (CHGCAR, CHG, AECCAR0/1/2, PARCHG, LOCPOT, ELFCAR) on unit 10
// (connected, nothing read) becomes the atoms file and the grid file of its data set,
// with the console lines of an XSF data set.
//
//   record 1     comment, shown on the console (" title   : ...")
//   record 2     scale: s > 0 multiplies the lattice; s < 0 is the cell volume in
//                angstrom^3; three numbers multiply the x, y, z components
//   record 3-5   lattice vectors a1 a2 a3, angstrom times the scale
//   record 6     species (VASP 5 and later), when its first word starts with a letter:
//                "Si O", "Mg_pv/f474ac0d Si/79d9987ad87" -> Mg, Si (the leading
//                letters, up to "_", "/" or a digit); then the counts of each species.
//                Without species (VASP 4) --elements names them; else refused:
//                  "The header names no species (VASP 4): give them with --elements"
//                With species, --elements is refused:
//                  "--elements is for VASP 4 files: CHGCAR names its species (Si O)"
//   "Selective dynamics" (first letter S or s), optional; then the mode: first letter
//                C, c, K or k Cartesian (scaled as the lattice), else Direct
//   positions    three reals each (flags after them passed over)
//   blank records, then "NGX NGY NGZ"; then NGX*NGY*NGZ values, x fastest. A
//                POSCAR or CONTCAR, whose positions end the file or are followed by
//                velocities (three reals), is refused before anything is written:
//                  "POSCAR: a structure with no grid" (header_records.h, refuse_input)
// Block n > 1 (--block; 2 the magnetisation, 2-4 for non-collinear files) starts after
// the n-th record holding exactly the three counts; what follows the chosen block is
// never read. A file of fewer blocks is refused: "--block 3: CHGCAR holds 2 blocks".
// The grid file: counts NG, origin 0, step i = a_i (bohr) / NGi, every point, the
// values transposed to the grid file's order and divided by the cell volume in bohr^3
// (so that a density is e/bohr^3 and Sum rho counts electrons); files whose name holds
// LOCPOT or ELFCAR keep their values. --values per-volume|as-is decides for
// any file. CR LF line ends read as LF.
// Console: as cube_file.h (Cell Volume = NGX*NGY*NGZ times the voxel volume), and after
// the grid summary the line of value_scaling.h that says which scaling was taken and
// why: " Values kept as written (LOCPOT/ELFCAR by the file's name); --values per-volume
// divides them by the cell volume".
// Refused (READ on unit 10, with the record named): a header record without the
// numbers of its place, a species that is no element, species and counts of unequal
// number, a count of 0 or less, a grid too large (header_records.h), a missing block,
// a value that is no number, too few values.
#pragma once

#include "conversion/convert_options.h"
#include "conversion/data_set.h"

namespace conversion {

void convert_vasp_file(const data_set& set, const convert_options& options);

// The element of a species word: "Mg_pv/f474ac0d" -> 12, "Si" -> 14, "O1" -> 8;
// false when its leading letters are no element symbol ("Xx", "_pv").
bool element_of_species(std::string_view word, std::int32_t& atomic_number);

}  // namespace conversion
