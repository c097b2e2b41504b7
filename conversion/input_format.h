// Which reader takes a file named on the command line, told by its first records:
//
//   cube   record 3 holds an integer and three reals (a fifth number may follow), and
//          records 4 to 6 each an integer and three reals:
//            "title" / "" / "3 0.0 0.0 0.0" / "5 0.2 0 0" / "5 0 0.2 0" / "5 0 0 0.2"
//   vasp   record 2 holds one or three reals (the scale), records 3 to 5 three reals
//          each (the lattice):
//            "Si" / "1.0" / "5.4 0 0" / "0 5.4 0" / "0 0 5.4" / ...
//   xsf    the first record that is neither blank nor a "#" comment starts with a
//          keyword of the structure format (CRYSTAL, SLAB, POLYMER, MOLECULE, ATOMS,
//          PRIMVEC, CONVVEC, PRIMCOORD, CONVCOORD, ANIMSTEPS, a BEGIN_ word, or a word
//          holding DATAGRID), in any case. A first record that is such a keyword with
//          nothing after it but integers ("ATOMS", "ANIMSTEPS 2") is told before a
//          cube, whose first record is a title: a molecule's atom records
//          ("6 0.0 0.0 0.0") would also pass for a cube's header.
//   tar    a tar archive, whatever its members hold: "ustar" at offset 257, the magic
//          of its first member's header (POSIX "ustar\0" and GNU "ustar  " alike);
//          told before the others
//   unknown  anything else (a binary file, an empty one)
// format_of_text looks at the given bytes only (a file's start); input_format_of_unit
// looks through the unit's input window without taking anything, so whatever the
// window holds (a compressed file's decompressed text) is what is judged. Never fails
// (but for the failures of reading the window: damaged compressed data).
#pragma once

#include <cstdint>
#include <string_view>

namespace conversion {

enum class input_format { xsf, cube, vasp, tar, unknown };

input_format format_of_text(std::string_view head);
input_format input_format_of_unit(std::int32_t unit);

}  // namespace conversion
