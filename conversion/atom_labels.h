// Element symbol and minimum radius of an atom; the label is the symbol followed by
// the atom's index in decimal:
//   (14, 12) -> "Si12", radius 1.2f     (1, 7) -> "H_7", radius 0.45f
//   (8, 105) -> "O_105"                 (14, 1000) -> "Si1000" (every digit kept)
//   index 0 or less -> the symbol and "0"
// Never fails. An atomic number without an entry prints two warning lines on the
// console and gives carbon's symbol and radius: (26, 1) -> "C_1", radius 0.5.
// The user's rows (element_file.h), when given, come before the built-in table:
//   rows {27, "Co", 1.2} : (27, 3) -> "Co3", radius 1.2, no warning
//   rows {14, "Si", 1.5} : (14, 1) -> "Si1", radius 1.5
// With unknown_elements::own_symbol (the extended reading) an atomic number from 1 to
// 118 in neither table gets its own symbol and a default radius instead: He 0.45f;
// Li, Be, B 0.5; Ne 0.8f; every other element 1.2f, the table's radius of heavy atoms.
// One console line says so instead of the two warning lines:
//   (79, 2) -> "Au2", radius 1.2f, and
//   " Au: no minimum radius for atomic number 79, RMIN=1.20 taken; to set one, add
//    "79 Au 1.20" to the element file (RHOGRIDMAPPER_ELEMENTS)"      (one line)
//   (5, 1) -> "B_1", radius 0.5; 0, -1 and 119 still warn and give carbon's values.
// `noted`, when given, holds the elements whose line was printed: the line comes once an
// element (the first Au of a structure), the label and radius for every atom.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace conversion {

struct atom_label {
  char chars[16];    // symbol and decimal index, blank-padded
  std::size_t size;  // trimmed length
  std::string_view trimmed() const { return {chars, size}; }
};

// A row of an element table: a one-letter symbol carries "_" as its second character.
struct element_row {
  std::int32_t atomic_number;
  char symbol[3];  // two characters and a NUL
  double min_radius;
};

enum class unknown_elements { carbon, own_symbol };

// Atomic numbers 0 to 118: bit z set once element z's own-symbol line is printed.
using noted_elements = std::bitset<119>;

void label_atom(std::int32_t atomic_number, std::int32_t atom_index, atom_label& label, double& min_radius,
                std::span<const element_row> user_rows = {},
                unknown_elements unknown = unknown_elements::carbon, noted_elements* noted = nullptr);

}  // namespace conversion
