// The atoms step: the PRIMCOORD block of a structure file becomes the atoms file.
//
// Structure file (unit 10), from its start:
//   ... PRIMCOORD          first record whose first value contains the keyword
//   2 1                    atom count (further values ignored)
//   14 0.0 0.0 0.0         atomic number, x y z in angstrom (further values ignored)
// Atoms file (unit 11): the name, a list-directed 1.0, one "!ATOM   NAME=" record per
// atom with its position in bohr and minimum radius, a list-directed "!EOB".
#include "conversion/conversion.h"
#include "record_io/record_io.h"

namespace conversion {

using namespace record_io;

namespace {

constexpr std::int32_t structure_unit = 10;
constexpr std::int32_t output_unit = 11;

constexpr edit_format count_format{"(a,i4)"};
constexpr edit_format line_format{"(a)"};
constexpr edit_format file_name_format{"(10x,a)"};
constexpr edit_format atom_record_format{"(5a,3f12.5,a,f4.2,a)"};
constexpr edit_format console_atom_format{"(i2,a6,a2,3f12.5)"};

}  // namespace

void scan_for_keyword(std::string_view keyword) {
  file_name_text scan_line;
  do {
    read_list_directed(structure_unit, {std::span<char>(scan_line.chars)});
  } while (scan_line.all().find(keyword) == std::string_view::npos);
}

void write_atoms_file(const data_set& set) {
  scan_for_keyword("PRIMCOORD");
  std::int32_t atom_count = 0;
  read_list_directed(structure_unit, {&atom_count});
  write_formatted(default_unit, count_format, {" nb of atoms :", atom_count});

  file_name_text file_name = compose_file_name(set, ".in");
  refuse_control_file(file_name, output_unit);
  open_unit(output_unit, file_name.all());
  write_formatted(default_unit, line_format, {" Write TopoSieve like atoms' input file"});
  write_formatted(default_unit, file_name_format, {file_name.trimmed()});
  write_formatted(output_unit, line_format, {set.name->trimmed()});
  write_list_directed(output_unit, {1.0});

  // A record cut short by a slash leaves the values of the atom before.
  std::int32_t atomic_number = 0;
  double position[3] = {0.0, 0.0, 0.0};
  for (std::int32_t j = 1; j <= atom_count; ++j) {
    read_list_directed(structure_unit, {&atomic_number, std::span<double>(position)});
    atom_label label;
    double min_radius = 0.0;
    label_atom(atomic_number, j, label, min_radius);
    const double x = position[0] / bohr_in_angstrom;
    const double y = position[1] / bohr_in_angstrom;
    const double z = position[2] / bohr_in_angstrom;
    write_formatted(output_unit, atom_record_format,
                    {"!ATOM   NAME=", "'", label.trimmed(), "'", "  R= ", x, y, z, "   RMIN=", min_radius,
                     "  MOL=1   !END"});
    write_formatted(default_unit, console_atom_format, {j, label.trimmed(), " :", x, y, z});
  }

  write_list_directed(output_unit, {"!EOB"});
  close_unit(output_unit);
}

}  // namespace conversion
