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
//                                  passed over; "PRIMCOORD 2" -> found
//   file.read({&count})            one list-directed READ
//   file.close()                   disconnects it; the file stays as it was
//
// The atoms and the grid, in the reading the settings choose (program_settings.h):
//   file.find_atoms() -> the atom count; file.read_atom(number, position) per atom;
//   file.find_grid() -> positioned before the grid counts.
// Standard reading: scan_for_keyword("PRIMCOORD"), the count read from the next
//   record; each atom one READ of an integer and three doubles;
//   scan_for_keyword("DATAGRID_3D").
// Extended reading, the same and besides:
//   an atom's first value may be an element symbol, any case: "Ga 0 0 0" reads as
//   "31 0 0 0"; a value that is neither fails as a number would;
//   a record whose first word is "ATOMS" met before any PRIMCOORD starts a molecule:
//   its atoms are the records after it (molecule_record.h) up to the first whose first
//   value is neither an atomic number nor a symbol; their number is the count;
//   the grid scan passes over a record whose first word begins with
//   "BEGIN_BLOCK_DATAGRID" and the record after it (the block's name), and stops at
//   the next record whose first word contains "DATAGRID_3D":
//     BEGIN_BLOCK_DATAGRID_3D / density / BEGIN_DATAGRID_3D_density / 4 4 4
//   stops at BEGIN_DATAGRID_3D_density, where the standard reading stops at the
//   first record and takes "density" for the counts.
// open_structure_unit(set) does the connecting and the open line alone (the convert
// command looks at a file's content before it knows which reader takes it); a file
// named on the command line that cannot be read is refused ("Input file cannot be
// read: x.cube", OPEN on unit 10), never created. structure_file(set, opened) then
// takes over the connected unit.
// Fails like every statement on unit 10: "Attempt to read past end of file" when the
// keyword or a value is missing, "Illegal character in numeric input" for a value
// that is no number (or, in a molecule, an atom record without three numbers), the
// host's report when the open is refused, and "Bad file specification" for OPEN when
// the name holds a NUL byte (data_set.h).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/data_set.h"
#include "conversion/molecule_record.h"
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
  ~structure_file();

  void scan_for_keyword(std::string_view keyword);
  void read(std::initializer_list<record_io::input_item> items);
  void close();

  std::int32_t find_atoms();
  void read_atom(std::int32_t& atomic_number, double (&position)[3]);
  void find_grid();

 private:
  std::string next_word();
  void read_molecule();

  bool open_ = false;
  bool extended_ = false;
  file_name_text scan_line_;
  std::vector<molecule_atom> molecule_;  // a molecule's atoms, read ahead of the count
  std::size_t next_atom_ = 0;
  std::string pending_word_;  // first word of the record that ended a molecule
  bool word_pending_ = false;
};

}  // namespace conversion
