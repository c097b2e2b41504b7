// The atoms step: the PRIMCOORD block of a structure file becomes the atoms file.
#include "conversion/atoms_step.h"

#include "conversion/atom_labels.h"
#include "conversion/lengths.h"
#include "conversion/units_of_the_run.h"
#include "record_io/record_io.h"

namespace conversion {

using namespace record_io;

namespace {

constexpr edit_format count_format{"(a,i4)"};
constexpr edit_format file_name_format{"(10x,a)"};
constexpr edit_format atom_record_format{"(5a,3f12.5,a,f4.2,a)"};
constexpr edit_format console_atom_format{"(i2,a6,a2,3f12.5)"};

}  // namespace

void write_atoms_file(const data_set& set, structure_file& structure) {
  const std::int32_t atom_count = structure.find_atoms();
  // Console and file texts below are fixed, blanks included.
  write_formatted(default_unit, count_format, " nb of atoms :", atom_count);

  const file_name_text file_name = open_output_file(set, ".in", unit_form::formatted);
  write_formatted(default_unit, text_line_format, " Write TopoSieve like atoms' input file");
  write_formatted(default_unit, file_name_format, file_name.trimmed());
  write_formatted(output_unit, text_line_format, set.name->trimmed());
  write_list_directed(output_unit, {1.0});

  // A record cut short by a slash leaves the values of the atom before.
  std::int32_t atomic_number = 0;
  double position[3] = {0.0, 0.0, 0.0};
  for (std::int32_t j = 1; j <= atom_count; ++j) {
    structure.read_atom(atomic_number, position);
    atom_label label;
    double min_radius = 0.0;
    label_atom(atomic_number, j, label, min_radius, set.settings->elements);
    // Divided, not multiplied by a reciprocal: the printed digits depend on it.
    const double x = position[0] / bohr_in_angstrom;
    const double y = position[1] / bohr_in_angstrom;
    const double z = position[2] / bohr_in_angstrom;
    write_formatted(output_unit, atom_record_format,
                    "!ATOM   NAME=", "'", label.trimmed(), "'", "  R= ", x, y, z, "   RMIN=", min_radius,
                    "  MOL=1   !END");
    write_formatted(default_unit, console_atom_format, j, label.trimmed(), " :", x, y, z);
  }

  write_list_directed(output_unit, {"!EOB"});
  close_unit(output_unit);
}

}  // namespace conversion
