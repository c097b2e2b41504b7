// The atoms step: the PRIMCOORD block of the structure file becomes the atoms file
// <prefix><name>.in (unit 11) and the atom list on the console.
//
// Structure file, from where it stands (its start):
//   ... PRIMCOORD          first record whose first value contains the keyword
//   2 1                    atom count (further values ignored)
//   14 0.0 0.0 0.0         atomic number, x y z in angstrom (further values ignored)
// Atoms file (CR LF records): the name, a list-directed 1.0, one record per atom, "!EOB":
//   si
//      1.00000000000000
//   !ATOM   NAME='Si1'  R=      1.88973     3.77945     5.66918   RMIN=1.20  MOL=1   !END
//    !EOB
// Console: " nb of atoms :   1", the notice and file name, then " 1   Si1 :  x y z" a line.
// The extended reading (structure_file.h) also takes symbols for atomic numbers and a
// molecule's ATOMS block; the files and console lines are those of the same atoms
// written as above, but for the elements of every atom labelled truthfully
// (atom_labels.h: unknown_elements::own_symbol) and the markers: an atom whose atomic
// number is 0 or less (a hole's position, say) is left out, with one line before the
// count, and the count printed and the labels' numbers are those of the atoms kept:
//   " Atom 3 left out: atomic number -1 is no element (a marker)"
// An atomic number that the element file names (0 may be named) is no marker.
// Fails when the keyword or a value is missing (READ on unit 10), when the atoms file
// would replace the control file or the structure file (OPEN on unit 11,
// data_set.h), or when a write is refused.
#pragma once

#include "conversion/data_set.h"
#include "conversion/structure_file.h"

namespace conversion {

void write_atoms_file(const data_set& set, structure_file& structure);

}  // namespace conversion
