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
// (atom_labels.h: unknown_elements::own_symbol; its line once an element of the data
// set, before the element's first atom) and the markers: an atom whose atomic
// number is 0 or less (a hole's position, say) is left out, with one line before the
// count, and the count printed and the labels' numbers are those of the atoms kept:
//   " Atom 3 left out: atomic number -1 is no element (a marker)"
// Only markers change the count: a PRIMCOORD count of 0 or less reads no atom and is
// printed as read in both readings ("-5" -> " nb of atoms :  -5", "-5000" -> "****").
// An atomic number that the element file names (0 may be named) is no marker.
// Once the atoms file is closed, the data set's grid file is held for the run
// (grid_file.h: hold_grid_file).
// Fails when the keyword or a value is missing (READ on unit 10), when the atoms file
// would replace the control file or the structure file (OPEN on unit 11,
// data_set.h), when a write is refused, or when another run holds the grid file (32
// for WRITE on unit 11).
//
// The same files from atoms already read (a cube or VASP header), positions in bohr:
//   write_atoms_file(set, {{14, {0, 0, 0}}}) -> the atoms file and lines above, the
//   atoms labelled and the markers left out as an XSF file's in the same reading.
// write_atoms_records(set, count, unknown, next_atom) is what both do (unknown: how an
// element the tables lack is labelled, atom_labels.h): next_atom() gives the
// atoms one after the other, between the records written (so a failed read of atom 3
// leaves the first two in the file's buffer, as the reading order puts them).
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "conversion/atom_labels.h"
#include "conversion/data_set.h"
#include "conversion/lengths.h"
#include "conversion/structure_file.h"

namespace conversion {

struct atom_in_bohr {
  std::int32_t atomic_number = 0;
  vec3 position;
};

void write_atoms_file(const data_set& set, structure_file& structure);
void write_atoms_file(const data_set& set, std::span<const atom_in_bohr> atoms);
void write_atoms_records(const data_set& set, std::int32_t atom_count, unknown_elements unknown,
                         const std::function<atom_in_bohr()>& next_atom);

}  // namespace conversion
