// The header records of a cube or VASP file on unit 10, read one at a time, and the
// refusal of one that does not hold what its place asks for, or of a file named on the
// command line that holds no density at all.
//
//   next_header_record()        the next record as text ("Attempt to read past end of
//                               file" when the file ends first, as for every READ)
//   refuse_record("Atom record is not \"Z charge x y z\"")
//                               ends the run for READ on unit 10 with that text; the
//                               line of context names the record last read:
//                                 ? RECORDIO Runtime Error:
//                                 ? Atom record is not "Z charge x y z"
//                                 ? READ(UNIT=10,...
//                                   in water.cube, line 7: 0.00018 0.00021 ...
//   refuse_input(path, "a structure with no grid")
//                               ends the run for READ on unit 10 with the file's name and
//                               the text (the name as "Input file cannot be read" shows
//                               it, structure_file.h); the line of context names the
//                               place, as above:
//                                 ? RECORDIO Runtime Error:
//                                 ? run1/POSCAR: a structure with no grid
//                                 ? READ(UNIT=10,...
//                                   in run1/POSCAR: the file ends after line 9
//   refuse_grid_size(points, per_point)
//                               returns when points[0]*points[1]*points[2]*per_point can
//                               be counted in 64 bits and record 6 of such a grid can be
//                               framed (grid_file.h); else the run ends (the first with
//                               "Grid of 2000000000 x 2000000000 x 2000000000 points is
//                               too large", the second as grid_file.h says)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace conversion {

std::string next_header_record();
[[noreturn]] void refuse_record(std::string_view why);
[[noreturn]] void refuse_input(std::string_view path, std::string_view why);
void refuse_grid_size(const std::uint64_t points[3], std::uint64_t per_point);

}  // namespace conversion
