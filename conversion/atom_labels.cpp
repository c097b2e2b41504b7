// Atom labels and minimum radii.
#include "conversion/atom_labels.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "conversion/element_symbols_table.h"
#include "conversion/units_of_the_run.h"
#include "record_io/numeric/integer_digits.h"
#include "record_io/record_io.h"

namespace conversion {

namespace {

// A built-in row: the element's symbol from the one table of symbols, "_" after a
// one-letter symbol.
constexpr element_row built_in(std::int32_t atomic_number, double min_radius) {
  const std::string_view symbol = element_symbols[static_cast<std::size_t>(atomic_number)];
  return {atomic_number, {symbol[0], symbol.size() == 2 ? symbol[1] : '_', '\0'}, min_radius};
}

// Radii are single-precision literals widened to double, as the atoms file has
// always carried them (0.45f is 0.449999988079071044921875). Yttrium sits under
// scandium beside lanthanum in group 3 and gets the radius of the heavy atoms, 1.2.
constexpr std::array<element_row, 17> element_table{{
    built_in(1, 0.45f),  built_in(6, 0.5),    built_in(7, 0.6f),   built_in(8, 0.8f),   built_in(9, 0.8f),
    built_in(14, 1.2f),  built_in(15, 0.8f),  built_in(16, 0.8f),  built_in(17, 1.2f),  built_in(31, 1.2f),
    built_in(32, 1.2f),  built_in(33, 1.2f),  built_in(39, 1.2f),  built_in(56, 1.2f),  built_in(57, 1.2f),
    built_in(66, 1.2f),  built_in(68, 1.2f),
}};

constexpr record_io::edit_format unknown_format{"(a,i3,a)"};

const element_row* find_row(std::span<const element_row> rows, std::int32_t atomic_number) {
  for (const element_row& e : rows) {
    if (e.atomic_number == atomic_number) return &e;
  }
  return nullptr;
}

// An element in neither table, in the extended reading: its own symbol, the radius of
// its neighbours in the built-in table (He as H; Li, Be, B as C; Ne as O and F; every
// other element as the heavy atoms), and one line that says how to set another, unless
// `noted` holds the element already.
element_row own_symbol_row(std::int32_t atomic_number, noted_elements* noted) {
  struct default_radius {
    double value;
    const char* text;  // as "f4.2" writes it
  };
  const default_radius r = atomic_number == 2                      ? default_radius{0.45f, "0.45"}
                           : atomic_number >= 3 && atomic_number <= 5 ? default_radius{0.5, "0.50"}
                           : atomic_number == 10                   ? default_radius{0.8f, "0.80"}
                                                                   : default_radius{1.2f, "1.20"};
  const std::string_view name = element_symbols[static_cast<std::size_t>(atomic_number)];
  const std::string number = std::to_string(atomic_number);
  std::string line(" ");
  line.append(name).append(": no minimum radius for atomic number ").append(number).append(", RMIN=");
  line.append(r.text).append(" taken; to set one, add \"").append(number).append(" ").append(name).append(" ");
  line.append(r.text).append("\" to the element file (RHOGRIDMAPPER_ELEMENTS)");
  if (noted == nullptr || !noted->test(static_cast<std::size_t>(atomic_number))) {
    record_io::write_formatted(record_io::default_unit, text_line_format, std::string_view(line));
  }
  if (noted != nullptr) noted->set(static_cast<std::size_t>(atomic_number));
  return built_in(atomic_number, r.value);
}

}  // namespace

void label_atom(std::int32_t atomic_number, std::int32_t atom_index, atom_label& label, double& min_radius,
                std::span<const element_row> user_rows, unknown_elements unknown, noted_elements* noted) {
  const char* symbol = "C_";
  min_radius = 0.5;
  const element_row* row = find_row(user_rows, atomic_number);
  if (row == nullptr) row = find_row(element_table, atomic_number);
  element_row own{};
  if (row == nullptr && unknown == unknown_elements::own_symbol && atomic_number >= 1 &&
      atomic_number < static_cast<std::int32_t>(element_symbols.size())) {
    own = own_symbol_row(atomic_number, noted);
    row = &own;
  }
  const bool known = row != nullptr;
  if (known) {
    symbol = row->symbol;
    min_radius = row->min_radius;
  }
  if (!known) {
    // Warning texts fixed as users know them, the doubled word included.
    record_io::write_formatted(record_io::default_unit, unknown_format,
                               " Atom with ", atomic_number, "electrons is unknown. Modify subroutineroutine");
    record_io::write_formatted(record_io::default_unit, text_line_format,
                               " Please modify subroutine \"label_atom\" in \"rhogridmapper\" !!!");
  }

  // Symbol, then the index in decimal without leading zeros. Indices from 1000 on
  // keep all their digits, so every label of a structure stays unique.
  std::memset(label.chars, ' ', sizeof label.chars);
  label.chars[0] = symbol[0];
  label.chars[1] = symbol[1];
  const record_io::integer_digits index = record_io::decimal_integer(atom_index > 0 ? atom_index : 0);
  std::memcpy(label.chars + 2, index.chars, index.size);
  label.size = 2 + index.size;
}

}  // namespace conversion
