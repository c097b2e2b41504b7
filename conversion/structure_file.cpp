// The structure file of a data set on unit 10.
#include "conversion/structure_file.h"

#include "conversion/element_symbols_table.h"
#include "conversion/units_of_the_run.h"
#include "record_io/record_io.h"

namespace conversion {

using namespace record_io;

structure_file::structure_file(const data_set& set) : extended_(set.settings->reading == xsf_reading::extended) {
  file_name_text file_name = compose_file_name(set, ".xsf");
  refuse_bad_name(file_name, structure_unit);
  open_unit(structure_unit, file_name.trimmed());
  open_ = true;
  // Console text fixed: "open", two blanks, the whole 256-character name.
  fixed_text<262> open_message;
  std::memcpy(open_message.chars, "open  ", 6);
  std::memcpy(open_message.chars + 6, file_name.chars, 256);
  write_formatted(default_unit, blank_lines_then_text, open_message.all());
}

structure_file::~structure_file() { close(); }

void structure_file::scan_for_keyword(std::string_view keyword) {
  file_name_text scan_line;
  do {
    read_list_directed(structure_unit, {std::span<char>(scan_line.chars)});
  } while (scan_line.all().find(keyword) == std::string_view::npos);
}

void structure_file::read(std::initializer_list<input_item> items) { read_list_directed(structure_unit, items); }

void structure_file::close() {
  if (!open_) return;
  open_ = false;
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

std::int32_t structure_file::find_atoms() {
  std::int32_t atom_count = 0;
  if (!extended_) {
    scan_for_keyword("PRIMCOORD");
  } else {
    for (;;) {
      const std::string word = next_word();
      if (word.find("PRIMCOORD") != std::string::npos) break;
      if (word == "ATOMS") {
        read_molecule();
        return static_cast<std::int32_t>(molecule_.size());
      }
    }
  }
  read({&atom_count});
  return atom_count;
}

void structure_file::read_molecule() {
  for (;;) {
    // Of a record only what its first four values need is held.
    const molecule_record r = read_molecule_record(read_record_values(structure_unit, 4));
    switch (r.kind) {
      case molecule_record_kind::blank: continue;
      case molecule_record_kind::atom:
        // The count is printed with I4 and numbers the labels: it stays a 32-bit integer.
        if (molecule_.size() == 0x7fffffff) fail_run(code::buffer_allocation_failed, statement_keyword::read, structure_unit);
        molecule_.push_back(r.atom);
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
  if (next_atom_ < molecule_.size()) {
    const molecule_atom& atom = molecule_[next_atom_++];
    atomic_number = atom.atomic_number;
    for (int d = 0; d < 3; ++d) position[d] = atom.position[d];
    return;
  }
  if (extended_) {
    read({input_item(&atomic_number, atomic_number_of_symbol), std::span<double>(position)});
  } else {
    read({&atomic_number, std::span<double>(position)});
  }
}

void structure_file::find_grid() {
  if (!extended_) {
    scan_for_keyword("DATAGRID_3D");
    return;
  }
  for (;;) {
    const std::string word = next_word();
    if (word.starts_with("BEGIN_BLOCK_DATAGRID")) {
      (void)next_word();  // the block's name
      continue;
    }
    if (word.find("DATAGRID_3D") != std::string::npos) return;
  }
}

}  // namespace conversion
