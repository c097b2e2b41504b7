// The structure file of a data set, <prefix><name>.xsf on unit 10: opened, scanned and
// read by the atoms and density steps, and closed, all through this one owner.
//
//   structure_file file(set)       connects the file (a missing one is created empty,
//                                  as every open does) and prints two empty records and
//                                  "open  <file name, 256 characters>" on the console
//   file.scan_for_keyword("PRIMCOORD")
//                                  reads one list-directed character value per record
//                                  until one holds the keyword anywhere in its first
//                                  256 characters: "# PRIMCOORD" -> the word "#",
//                                  passed over; "PRIMCOORD 2" -> found; returns
//                                  the value that held it
//   file.scan_for_keyword(k, "ATOMS", hint)  the same; a record whose first value is
//                                  ATOMS arms the failure hint (failure_context.h)
//   file.read({&count})            one list-directed READ
//   file.close()                   disconnects it; the file stays as it was
//
// The atoms and the grid, in the reading the settings choose (program_settings.h):
//   file.find_atoms() -> the atom count; file.read_atom(number, position) per atom;
//   file.find_grid() -> positioned before the grid counts;
//   file.read_grid_counts(counts), then file.read_grid_values(values) for the values.
// Standard reading: scan_for_keyword("PRIMCOORD"), the count read from the next
//   record; each atom one READ of an integer and three doubles;
//   scan_for_keyword("DATAGRID_3D"); the counts and the values each one READ.
//   Where a failure is one the extended reading would pass, the line of context after
//   the report (record_io/failure_context.h) gets a hint:
//     a block's name read for the grid counts (the scan stopped at a record whose
//       first word begins with "BEGIN_BLOCK_DATAGRID"):
//       "the file holds a grid block's name, density, where the grid counts should be; RHOGRIDMAPPER_XSF=extended reads it"
//     an element symbol read for an atomic number:
//       "the file holds an element symbol, Ga, where an atomic number should be; RHOGRIDMAPPER_XSF=extended reads it"
//     the PRIMCOORD scan at the end of the file after a record whose first word is
//       ATOMS:
//       "the file holds a molecule, an ATOMS block, and no PRIMCOORD; RHOGRIDMAPPER_XSF=extended reads it"
// Extended reading, the same and besides:
//   an atom's first value may be an element symbol, any case: "Ga 0 0 0" reads as
//   "31 0 0 0"; a value that is neither fails as a number would;
//   a record whose first word is "ATOMS" met before any PRIMCOORD starts a molecule:
//   its atoms are the records after it (molecule_record.h) up to the first whose first
//   value is neither an atomic number nor a symbol; their number is the count;
//   every atom is read by find_atoms, before the count is printed: the atoms step may
//   leave some out (atoms_read_ahead());
//   after the last atom of a PRIMCOORD count, the next non-blank record must not read
//   as an atom record (molecule_record.h): "2 1 / 14 0 0 0 / 8 1 1 1 / 8 2 2 2" ends
//   the run, READ on unit 10:
//     ? More atom records than the atom count (2)
//   that record is only looked at (up to 64 KiB of it): the grid scan reads it as the
//   standard reading's does, so "'the DATAGRID_3D'" after the atoms is the keyword;
//   the grid scan passes over a record whose first word begins with
//   "BEGIN_BLOCK_DATAGRID" and the record after it (the block's name), and stops at
//   the next record whose first word contains "DATAGRID_3D":
//     BEGIN_BLOCK_DATAGRID_3D / density / BEGIN_DATAGRID_3D_density / 4 4 4
//   stops at BEGIN_DATAGRID_3D_density, where the standard reading stops at the
//   first record and takes "density" for the counts;
//   after the grid values, the rest of the last record is blank and the next
//   non-blank record begins with END_DATAGRID_3D or END_BLOCK_DATAGRID (or the file
//   ends); anything else (a value, another block, a record starting with a comma)
//   ends the run, READ on unit 10:
//     ? More grid values than the counts 3 x 3 x 4 give
//   molecule_box(): the atoms came from an ATOMS block and no record whose first
//   word contains PRIMVEC came before the grid: the grid is a box, not periodic.
//   periodic_cell(): the three records after the last PRIMVEC record before the grid,
//   when each holds three numbers (angstrom); nullptr when there was none, or when
//   a record after it holds anything else (blank records passed over): that record is
//   left to the scans, which pass over it as before. The standard reading reads no
//   cell: always nullptr.
//     PRIMVEC / 4.0 0 0 / 0 4.5 0 / 0 0 5.0   -> {{4, 0, 0}, {0, 4.5, 0}, {0, 0, 5}}
//     PRIMVEC / 4.0 0 0 / PRIMCOORD           -> nullptr
// open_structure_unit(set) does the connecting and the open line alone (the convert
// command looks at a file's content before it knows which reader takes it). The open
// line is "open  " and the 256-character composed name for a data set of the control
// file, "open  " and the path as named for a file on the command line; a file
// named on the command line that cannot be read is refused ("Input file cannot be
// read: x.cube", OPEN on unit 10, the host's reason on the line of context:
// "  x.cube: No such file or directory"), never created. structure_file(set, opened) then
// takes over the connected unit; in the extended reading its find_atoms() also finds
// the grid, before the atoms file is written, and a file that ends first (blank
// records aside) is refused, READ on unit 10 (header_records.h, refuse_input):
//   ? x.xsf: a structure with no grid
// Fails like every statement on unit 10: "Attempt to read past end of file" when the
// keyword or a value is missing, "Illegal character in numeric input" for a value
// that is no number (or, in a molecule, an atom record without three numbers), the
// host's report when the open is refused, and "Bad file specification" for OPEN when
// the name holds a NUL byte (data_set.h).
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/data_set.h"
#include "conversion/molecule_record.h"
#include "record_io/failure_context.h"
#include "record_io/input_item.h"

namespace conversion {

void open_structure_unit(const data_set& set);

class structure_file {
 public:
  struct opened_unit {};
  static constexpr opened_unit opened{};

  explicit structure_file(const data_set& set);
  structure_file(const data_set& set, opened_unit);
  structure_file(const structure_file&) = delete;
  structure_file& operator=(const structure_file&) = delete;
  // No destructor closes the unit: close() does on the way that goes on, and on a
  // failure the guard closes every unit (run_end.h).

  file_name_text scan_for_keyword(std::string_view keyword, std::string_view noted_word = {},
                                  record_io::failure_hint hint = nullptr);
  void read(std::initializer_list<record_io::input_item> items);
  void close();

  std::int32_t find_atoms();
  std::vector<molecule_atom>& atoms_read_ahead() { return atoms_; }
  void read_atom(std::int32_t& atomic_number, double (&position)[3]);
  void find_grid();
  void read_grid_counts(std::int32_t (&counts)[3]);
  void read_grid_values(const record_io::input_item& values, const std::int32_t (&counts)[3]);
  bool molecule_box() const { return molecule_ && !primvec_seen_; }
  using cell_vectors = double[3][3];
  const cell_vectors* periodic_cell() const { return cell_read_ ? &cell_ : nullptr; }

 private:
  std::string next_word();
  std::string extended_word();
  void read_molecule();
  void read_cell();
  void refuse_more_atoms(std::int32_t atom_count);
  void refuse_more_values(const std::int32_t (&counts)[3]);
  void find_grid_of_named_file();
  bool only_blank_records_remain();
  void scan_to_grid(bool refuse_at_end);

  bool open_ = false;
  bool extended_ = false;
  file_name_text scan_line_;
  std::vector<molecule_atom> atoms_;  // the extended reading's atoms, read ahead of the count
  std::size_t next_atom_ = 0;
  bool molecule_ = false;      // the atoms came from an ATOMS block
  bool primvec_seen_ = false;  // a record whose first word holds PRIMVEC came before the grid
  cell_vectors cell_ = {};     // the vectors after the last of them, angstrom
  bool cell_read_ = false;     // each of the three records held three numbers
  std::string pending_word_;  // first word of the record that ended a molecule
  bool word_pending_ = false;
  std::string input_path_;    // a file named on the command line
  bool grid_found_ = false;   // the scan stands before the grid counts
};

}  // namespace conversion
