// The structure file of a data set on unit 10.
#include "conversion/structure_file.h"

#include "conversion/element_file.h"
#include "conversion/element_symbols_table.h"
#include "conversion/header_records.h"
#include "conversion/units_of_the_run.h"
#include "record_io/failure_context.h"
#include "record_io/numeric/number_from_text.h"
#include "record_io/numeric/value_characters.h"
#include "record_io/record_io.h"

namespace conversion {

using namespace record_io;

namespace {

constexpr std::string_view reads_it = "; RHOGRIDMAPPER_XSF=extended reads it";

// Records looked at before they are read are held whole in the input window meanwhile.
constexpr std::size_t longest_record_looked_at = 64 * 1024;

std::string_view first_value(std::string_view record) {
  value_splitter values(record);
  return values.next();
}

// Hints for the failures of the standard reading that the extended reading passes.
std::string symbol_hint(std::string_view record, bool) {
  std::int32_t number = 0;
  const std::string_view word = first_value(record);
  if (!atomic_number_of_symbol(word, number)) return "";
  return "the file holds an element symbol, " + std::string(word) + ", where an atomic number should be" +
         std::string(reads_it);
}

std::string block_name_hint(std::string_view record, bool file_ended) {
  const std::string_view word = first_value(record);
  if (file_ended || word.empty() || is_integer_text(word)) return "";
  return "the file holds a grid block's name, " + std::string(word).substr(0, 60) +
         ", where the grid counts should be" + std::string(reads_it);
}

std::string molecule_hint(std::string_view, bool file_ended) {
  if (!file_ended) return "";
  return "the file holds a molecule, an ATOMS block, and no PRIMCOORD" + std::string(reads_it);
}

}  // namespace

void open_structure_unit(const data_set& set) {
  file_name_text file_name;
  std::string path;
  if (set.input_path.empty()) {
    file_name = compose_file_name(set, ".xsf");
    refuse_bad_name(file_name, structure_unit);
    path = file_name.trimmed();
  } else {
    // A file named on the command line is read, never created.
    path = set.input_path;
    if (int refused = 0; !platform::probe_existing(path.c_str(), &refused)) {
      fail_run_with_text("Input file cannot be read: " + shown_value(path), statement_keyword::open, structure_unit,
                         path, refused);
    }
  }
  open_unit(structure_unit, path, set.settings->record_layer);
  // Console text fixed for the control file's data sets: "open", two blanks, the whole
  // 256-character name. A file named on the command line is shown as it was named.
  std::string open_message = "open  ";
  open_message.append(console_text(set, set.input_path.empty() ? file_name.all() : std::string_view(path)));
  write_formatted(default_unit, blank_lines_then_text, std::string_view(open_message));
}

structure_file::structure_file(const data_set& set) : extended_(set.settings->reading == xsf_reading::extended) {
  open_structure_unit(set);
  open_ = true;
}

structure_file::structure_file(const data_set& set, opened_unit)
    : open_(true), extended_(set.settings->reading == xsf_reading::extended), input_path_(set.input_path) {}

file_name_text structure_file::scan_for_keyword(std::string_view keyword, std::string_view noted_word,
                                                failure_hint hint) {
  file_name_text scan_line;
  do {
    read_list_directed(structure_unit, {std::span<char>(scan_line.chars)});
    if (hint != nullptr && scan_line.trimmed() == noted_word) set_failure_hint(structure_unit, hint);
  } while (scan_line.all().find(keyword) == std::string_view::npos);
  return scan_line;
}

void structure_file::read(std::initializer_list<input_item> items) { read_list_directed(structure_unit, items); }

void structure_file::close() {
  if (!open_) return;
  open_ = false;
  set_failure_hint(structure_unit, nullptr);
  close_unit(structure_unit);
}

// The first value of the next record that has one, as the keyword scan reads it (cut
// to 256 characters, trailing blanks dropped); the word that ended a molecule first.
std::string structure_file::next_word() {
  if (word_pending_) {
    word_pending_ = false;
    return std::move(pending_word_);
  }
  // A record that starts with a comma or slash leaves the word before, as in the scan.
  read_list_directed(structure_unit, {std::span<char>(scan_line_.chars)});
  return std::string(scan_line_.trimmed());
}

// A word of the extended reading's scans; the records whose first word holds PRIMVEC
// are noted on the way, and the cell vectors after them read.
std::string structure_file::extended_word() {
  std::string word = next_word();
  if (word.find("PRIMVEC") != std::string::npos) {
    primvec_seen_ = true;
    read_cell();
  }
  return word;
}

// The records of three numbers after a PRIMVEC record, taken; the first other record
// is only looked at, and left to the scan as it would have met it.
void structure_file::read_cell() {
  cell_read_ = false;
  for (auto& vector : cell_) {
    for (;;) {
      if (at_end_of_file(structure_unit)) return;
      const std::optional<std::string_view> looked_at =
          peek_record_values(structure_unit, 3, longest_record_looked_at);
      if (!looked_at) return;
      value_splitter values(*looked_at);
      if (values.at_end()) {
        (void)read_record_values(structure_unit, 0);  // a blank record
        continue;
      }
      for (double& component : vector) {
        const std::string_view v = values.next();
        if (v.empty() || !is_real_text(v)) return;
        component = double_from_text(v);
      }
      (void)read_record_values(structure_unit, 0);
      break;
    }
  }
  cell_read_ = true;
}

std::int32_t structure_file::find_atoms() {
  std::int32_t atom_count = 0;
  if (!extended_) {
    (void)scan_for_keyword("PRIMCOORD", "ATOMS", molecule_hint);
    set_failure_hint(structure_unit, nullptr);
    read({&atom_count});
    set_failure_hint(structure_unit, symbol_hint);
    return atom_count;
  }
  for (;;) {
    const std::string word = extended_word();
    if (word.find("PRIMCOORD") != std::string::npos) break;
    if (word == "ATOMS") {
      molecule_ = true;
      read_molecule();
      find_grid_of_named_file();
      return static_cast<std::int32_t>(atoms_.size());
    }
  }
  read({&atom_count});
  // A record cut short by a slash leaves the values of the atom before, as in the
  // standard reading.
  molecule_atom atom;
  for (std::int32_t j = 0; j < atom_count; ++j) {
    read({input_item(&atom.atomic_number, atomic_number_of_symbol), std::span<double>(atom.position)});
    atoms_.push_back(atom);
  }
  refuse_more_atoms(atom_count);
  find_grid_of_named_file();
  // The count as read, not the atoms read: a count of 0 or less reads none.
  return atom_count;
}

// A file named on the command line: its grid is found with its atoms, before the atoms
// file is written, so that a file without one is refused before anything is written.
void structure_file::find_grid_of_named_file() {
  if (input_path_.empty()) return;
  scan_to_grid(true);
  grid_found_ = true;
}

// Nothing but blank records (or none) from here on: true, with them taken.
bool structure_file::only_blank_records_remain() {
  constexpr std::size_t longest_record_looked_at = 64 * 1024;
  if (word_pending_) return false;
  for (;;) {
    if (at_end_of_file(structure_unit)) return true;
    const std::optional<std::string_view> next = peek_record_values(structure_unit, 1, longest_record_looked_at);
    if (!next || !next->empty()) return false;
    (void)read_record_values(structure_unit, 0);
  }
}

// The extended reading's grid scan, up to the record before the grid counts; with
// `refuse_at_end`, the end of the file before it is refused as a structure with no grid.
void structure_file::scan_to_grid(bool refuse_at_end) {
  for (;;) {
    if (refuse_at_end && only_blank_records_remain()) refuse_input(input_path_, "a structure with no grid");
    const std::string word = extended_word();
    if (word.starts_with("BEGIN_BLOCK_DATAGRID")) {
      (void)next_word();  // the block's name
      continue;
    }
    if (word.find("DATAGRID_3D") != std::string::npos) return;
  }
}

// The records after the counted atoms: blank ones are passed over, and the first
// other one must not read as an atom record. That one is only looked at, and left to the
// grid scan, which reads its first value as the standard reading's scan does (a quoted
// value may hold blanks: 'the DATAGRID_3D'); of a record longer than
// longest_record_looked_at, read instead, the first word is kept for the scan.
void structure_file::refuse_more_atoms(std::int32_t atom_count) {
  while (!at_end_of_file(structure_unit)) {
    const std::optional<std::string_view> looked_at =
        peek_record_values(structure_unit, 4, longest_record_looked_at);
    const molecule_record r = read_molecule_record(looked_at ? *looked_at : read_record_values(structure_unit, 4));
    if (r.kind == molecule_record_kind::blank) {
      if (looked_at) (void)read_record_values(structure_unit, 0);
      continue;
    }
    if (r.kind == molecule_record_kind::atom) {
      fail_run_with_text("More atom records than the atom count (" + std::to_string(atom_count) + ")",
                         statement_keyword::read, structure_unit);
    }
    if (looked_at) return;
    pending_word_.assign(r.first_word.substr(0, 256));
    word_pending_ = true;
    return;
  }
}

void structure_file::read_molecule() {
  for (;;) {
    // A named file's grid scan comes next, and refuses a file that ends here.
    if (!input_path_.empty() && at_end_of_file(structure_unit)) return;
    // Of a record only what its first four values need is held.
    const molecule_record r = read_molecule_record(read_record_values(structure_unit, 4));
    switch (r.kind) {
      case molecule_record_kind::blank: continue;
      case molecule_record_kind::atom:
        // The count is printed with I4 and numbers the labels: it stays a 32-bit integer.
        if (atoms_.size() == 0x7fffffff) fail_run(code::buffer_allocation_failed, statement_keyword::read, structure_unit);
        atoms_.push_back(r.atom);
        continue;
      case molecule_record_kind::bad_position:
        fail_run(code::illegal_numeric_character, statement_keyword::read, structure_unit);
      case molecule_record_kind::other:
        pending_word_.assign(r.first_word.substr(0, 256));
        word_pending_ = true;
        return;
    }
  }
}

void structure_file::read_atom(std::int32_t& atomic_number, double (&position)[3]) {
  if (extended_) {
    // Every atom was read ahead; past them the values stay as they were.
    if (next_atom_ < atoms_.size()) {
      const molecule_atom& atom = atoms_[next_atom_++];
      atomic_number = atom.atomic_number;
      for (int d = 0; d < 3; ++d) position[d] = atom.position[d];
    }
    return;
  }
  read({&atomic_number, std::span<double>(position)});
}

void structure_file::find_grid() {
  set_failure_hint(structure_unit, nullptr);
  if (!extended_) {
    if (scan_for_keyword("DATAGRID_3D").all().starts_with("BEGIN_BLOCK_DATAGRID")) {
      set_failure_hint(structure_unit, block_name_hint);
    }
    return;
  }
  if (!grid_found_) scan_to_grid(false);
}

void structure_file::read_grid_counts(std::int32_t (&counts)[3]) {
  read({std::span<std::int32_t>(counts)});
  set_failure_hint(structure_unit, nullptr);
}

void structure_file::read_grid_values(const input_item& item, const std::int32_t (&counts)[3]) {
  if (!extended_) {
    read({item});
    return;
  }
  if (read_list_directed_leaving(structure_unit, {&item, 1})) refuse_more_values(counts);
  while (!at_end_of_file(structure_unit)) {
    const std::string_view kept = read_record_values(structure_unit, 1);
    if (kept.empty()) continue;  // a blank record
    const std::string_view word = first_value(kept);
    if (word.starts_with("END_DATAGRID_3D") || word.starts_with("END_BLOCK_DATAGRID")) return;
    refuse_more_values(counts);
  }
}

void structure_file::refuse_more_values(const std::int32_t (&counts)[3]) {
  fail_run_with_text("More grid values than the counts " + std::to_string(counts[0]) + " x " +
                         std::to_string(counts[1]) + " x " + std::to_string(counts[2]) + " give",
                     statement_keyword::read, structure_unit);
}

}  // namespace conversion
