// The atoms step: the PRIMCOORD block of a structure file becomes the atoms file.
#include "conversion/atoms_step.h"

#include <algorithm>
#include <string>
#include <vector>

#include "conversion/atom_labels.h"
#include "conversion/grid_file.h"
#include "conversion/lengths.h"
#include "conversion/units_of_the_run.h"
#include "record_io/record_io.h"
#include "record_io/terminal_text.h"

namespace conversion {

using namespace record_io;

namespace {

constexpr edit_format count_format{"(a,i4)"};
constexpr edit_format file_name_format{"(10x,a)"};
constexpr edit_format atom_record_format{"(5a,3f12.5,a,f4.2,a)"};
constexpr edit_format console_atom_format{"(i2,a6,a2,3f12.5)"};

// The extended reading's atoms without the markers (atomic number 0 or less, such as a
// hole's position), one console line for each left out; returns how many were left out.
// An element file row for the number keeps the atom.
template <typename atom>
std::int32_t leave_out_markers(std::vector<atom>& atoms, std::span<const element_row> user_rows) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const std::int32_t z = atoms[i].atomic_number;
    const bool named = std::any_of(user_rows.begin(), user_rows.end(),
                                   [z](const element_row& row) { return row.atomic_number == z; });
    if (z > 0 || named) {
      atoms[kept++] = atoms[i];
      continue;
    }
    const std::string line = " Atom " + std::to_string(i + 1) + " left out: atomic number " + std::to_string(z) +
                             " is no element (a marker)";
    write_formatted(default_unit, text_line_format, std::string_view(line));
  }
  const std::size_t left_out = atoms.size() - kept;
  atoms.resize(kept);
  return static_cast<std::int32_t>(left_out);
}

bool extended(const data_set& set) { return set.settings->reading == xsf_reading::extended; }

// How the reading labels an element that neither table has.
unknown_elements unknown_of(const data_set& set) {
  return extended(set) ? unknown_elements::own_symbol : unknown_elements::carbon;
}

}  // namespace

void write_atoms_file(const data_set& set, structure_file& structure) {
  std::int32_t atom_count = structure.find_atoms();
  // Only markers change the count: a count of 0 or less is printed as the file gives it,
  // as in the standard reading.
  if (extended(set)) atom_count -= leave_out_markers(structure.atoms_read_ahead(), set.settings->elements);
  // A record cut short by a slash leaves the values of the atom before.
  std::int32_t atomic_number = 0;
  double position[3] = {0.0, 0.0, 0.0};
  write_atoms_records(set, atom_count, unknown_of(set), [&] {
    structure.read_atom(atomic_number, position);
    // Divided, not multiplied by a reciprocal: the printed digits depend on it.
    return atom_in_bohr{atomic_number,
                        {position[0] / bohr_in_angstrom, position[1] / bohr_in_angstrom, position[2] / bohr_in_angstrom}};
  });
}

void write_atoms_file(const data_set& set, std::span<const atom_in_bohr> atoms) {
  std::vector<atom_in_bohr> kept(atoms.begin(), atoms.end());
  if (extended(set)) (void)leave_out_markers(kept, set.settings->elements);
  std::size_t next = 0;
  write_atoms_records(set, static_cast<std::int32_t>(kept.size()), unknown_of(set), [&] { return kept[next++]; });
}

void write_atoms_records(const data_set& set, std::int32_t atom_count, unknown_elements unknown,
                         const std::function<atom_in_bohr()>& next_atom) {
  // Console and file texts below are fixed, blanks included.
  write_formatted(default_unit, count_format, " nb of atoms :", atom_count);

  const file_name_text file_name = open_output_file(set, ".in", unit_form::formatted);
  write_formatted(default_unit, text_line_format, " Write TopoSieve like atoms' input file");
  write_formatted(default_unit, file_name_format, std::string_view(console_text(set, file_name.trimmed())));
  write_formatted(output_unit, text_line_format, set.name);
  write_list_directed(output_unit, {1.0});

  // An element's own-symbol line comes once, before its first atom (the carbon
  // fallback's warning pair stays an atom's).
  noted_elements noted;
  for (std::int32_t j = 1; j <= atom_count; ++j) {
    const atom_in_bohr atom = next_atom();
    atom_label label;
    double min_radius = 0.0;
    label_atom(atom.atomic_number, j, label, min_radius, set.settings->elements, unknown, &noted);
    const double x = atom.position.x, y = atom.position.y, z = atom.position.z;
    write_formatted(output_unit, atom_record_format,
                    "!ATOM   NAME=", "'", label.trimmed(), "'", "  R= ", x, y, z, "   RMIN=", min_radius,
                    "  MOL=1   !END");
    write_formatted(default_unit, console_atom_format, j, label.trimmed(), " :", x, y, z);
  }

  write_list_directed(output_unit, {"!EOB"});
  close_unit(output_unit);
  // A grid file of an earlier run would not match the new atoms file: a failure before
  // the grid file is opened removes it, and says so after the report.
  const std::string grid_name = host_path(compose_file_name(set, ".data"));
  remove_at_failure(grid_name, "  " + shown_on_terminal(grid_name) +
                                   " of an earlier run was removed: it would not match the new " +
                                   shown_on_terminal(host_path(file_name)) + "\n");
  hold_grid_file(set);
}

}  // namespace conversion
