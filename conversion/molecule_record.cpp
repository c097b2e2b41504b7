// One record of a molecule's ATOMS block.
#include "conversion/molecule_record.h"

#include "conversion/element_symbols_table.h"
#include "record_io/numeric/number_from_text.h"
#include "record_io/numeric/value_characters.h"

namespace conversion {

molecule_record read_molecule_record(std::string_view record) {
  molecule_record r;
  record_io::value_splitter values(record);
  // An empty or all-blank record stays blank, with atomic number 0 and the position at zero.
  if (values.at_end()) return r;
  r.first_word = values.next();
  // An atomic number: a sign and digits, at least one of them.
  if (record_io::is_integer_text(r.first_word) && !r.first_word.empty() &&
      record_io::is_decimal_digit(r.first_word.back())) {
    r.atom.atomic_number = record_io::integer_from_text(r.first_word);
  } else if (!atomic_number_of_symbol(r.first_word, r.atom.atomic_number)) {
    // The first value is neither a number nor a known symbol ("Xx", "1.5"). first_word keeps it
    // for the keyword scans.
    r.kind = molecule_record_kind::other;
    return r;
  }
  r.kind = molecule_record_kind::atom;
  for (double& coordinate : r.atom.position) {
    const std::string_view v = values.next();
    // An absent value reads as empty, so "6 1.0 2.0" ends here as bad_position. Any coordinates
    // read before it stay in atom.
    if (v.empty() || !record_io::is_real_text(v)) {
      r.kind = molecule_record_kind::bad_position;
      return r;
    }
    coordinate = record_io::double_from_text(v);
  }
  return r;
}

}  // namespace conversion
