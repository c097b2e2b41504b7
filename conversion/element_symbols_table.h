// The symbols of the elements 1 to 118, indexed by atomic number (entry 0 is empty):
//   element_symbols[1] -> "H", element_symbols[27] -> "Co", element_symbols[118] -> "Og"
// atomic_number_of_symbol(word, number): a word of one or two letters in any case that
// is an element's symbol gives its atomic number:
//   "Ga" -> 31, "ga" -> 31, "GA" -> 31, "c" -> 6
//   "X", "Gx", "Gaa", "G1", "" -> false, `number` unchanged
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace conversion {

inline constexpr std::array<std::string_view, 119> element_symbols{{
    "",                                                                             //
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne",                     //   1-10
    "Na", "Mg", "Al", "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca",                     //  11-20
    "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",                     //  21-30
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr",                     //  31-40
    "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",                     //  41-50
    "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",                     //  51-60
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb",                     //  61-70
    "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg",                     //  71-80
    "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",                     //  81-90
    "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm",                     //  91-100
    "Md", "No", "Lr", "Rf", "Db", "Sg", "Bh", "Hs", "Mt", "Ds",                     // 101-110
    "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og",                                 // 111-118
}};

constexpr char upper_letter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool atomic_number_of_symbol(std::string_view word, std::int32_t& number) {
  if (word.empty() || word.size() > 2) return false;
  for (std::size_t z = 1; z < element_symbols.size(); ++z) {
    const std::string_view symbol = element_symbols[z];
    if (symbol.size() != word.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < word.size(); ++i) same = same && upper_letter(word[i]) == upper_letter(symbol[i]);
    if (same) {
      number = static_cast<std::int32_t>(z);
      return true;
    }
  }
  return false;
}

}  // namespace conversion
