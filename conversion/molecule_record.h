// One record of a molecule's ATOMS block in the extended reading of structure files.
// Values stand between blanks or one comma and a slash ends a value (value_splitter,
// record_io/numeric/value_characters.h); the record needs to hold only its first four
// values (record_io/record_values.h), as it is read. The first value is
// an atomic number (sign and digits) or an element symbol in any case, then x y z in
// angstrom as a list-directed READ takes a double; further values are ignored.
//   "  6  0.000 0.000 -0.6446"   -> atom: 6, (0, 0, -0.6446)
//   "co,1.5,2,3 0.1 0.2 0.3"     -> atom: 27, (1.5, 2, 3)
//   "" or "   "                  -> blank (passed over like a blank record)
//   "BEGIN_BLOCK_DATAGRID3D"     -> other: the block has ended; `first_word` is
//   "Xx 1 2 3", "1.5 1 2 3"         the record's first value, for the keyword scans
//   "6 0.0 x 1", "6 1.0 2.0"     -> bad_position: an atom without three numbers
//   "6 0 0 4.32\0" "2E-01"        -> bad_position (a NUL byte is in no number)
#pragma once

#include <cstdint>
#include <string_view>

namespace conversion {

struct molecule_atom {
  std::int32_t atomic_number = 0;
  double position[3] = {0, 0, 0};
};

enum class molecule_record_kind { blank, atom, other, bad_position };

struct molecule_record {
  molecule_record_kind kind = molecule_record_kind::blank;
  molecule_atom atom;
  std::string_view first_word;  // a view into the record text
};

molecule_record read_molecule_record(std::string_view record);

}  // namespace conversion
