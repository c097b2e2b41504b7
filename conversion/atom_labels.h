// Element symbol and minimum radius of an atom; the label is the symbol followed by
// the atom's index in decimal:
//   (14, 12) -> "Si12", radius 1.2f     (1, 7) -> "H_7", radius 0.45f
//   (8, 105) -> "O_105"                 (14, 1000) -> "Si1000" (every digit kept)
//   index 0 or less -> the symbol and "0"
// Never fails. An atomic number without an entry prints two warning lines on the
// console and gives carbon's symbol and radius: (26, 1) -> "C_1", radius 0.5.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace conversion {

struct atom_label {
  char chars[16];    // symbol and decimal index, blank-padded
  std::size_t size;  // trimmed length
  std::string_view trimmed() const { return {chars, size}; }
};

void label_atom(std::int32_t atomic_number, std::int32_t atom_index, atom_label& label, double& min_radius);

}  // namespace conversion
