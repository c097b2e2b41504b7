// Atom labels and minimum radii.
#include "conversion/atom_labels.h"

#include <array>
#include <cstring>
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

}  // namespace

void label_atom(std::int32_t atomic_number, std::int32_t atom_index, atom_label& label, double& min_radius,
                std::span<const element_row> user_rows) {
  const char* symbol = "C_";
  min_radius = 0.5;
  const element_row* row = find_row(user_rows, atomic_number);
  if (row == nullptr) row = find_row(element_table, atomic_number);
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
