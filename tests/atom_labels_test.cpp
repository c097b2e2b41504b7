// Labels and minimum radii of atoms, and the warning for an element without an entry.
#include <gtest/gtest.h>

#include "conversion/atom_labels.h"
#include "test_support.h"

using conversion::atom_label;
using conversion::label_atom;

TEST(AtomLabels, SymbolIndexAndRadius) {
  struct row {
    std::int32_t atomic_number, index;
    std::string label;
    double radius;
  } rows[] = {
      {1, 7, "H_7", 0.449999988079071044921875},
      {14, 12, "Si12", 1.2000000476837158203125},
      {8, 105, "O_105", 0.800000011920928955078125},
      {17, 100, "Cl100", 1.2000000476837158203125},
      {7, 3, "N_3", 0.60000002384185791015625},
      {6, 9, "C_9", 0.5},
      {9, 10, "F_10", 0.800000011920928955078125},
      {15, 99, "P_99", 0.800000011920928955078125},
      {16, 999, "S_999", 0.800000011920928955078125},
      {31, 1, "Ga1", 1.2000000476837158203125},
      {32, 1, "Ge1", 1.2000000476837158203125},
      {33, 1, "As1", 1.2000000476837158203125},
      {39, 1, "Y_1", 1.2000000476837158203125},
      {56, 1, "Ba1", 1.2000000476837158203125},
      {57, 1, "La1", 1.2000000476837158203125},
      {66, 1, "Dy1", 1.2000000476837158203125},
      {68, 1, "Er1", 1.2000000476837158203125},
      // From 1000 on every digit stays, so labels stay unique.
      {14, 1000, "Si1000", 1.2000000476837158203125},
      {1, 12345, "H_12345", 0.449999988079071044921875},
      {8, 2147483647, "O_2147483647", 0.800000011920928955078125},
  };
  for (const row& r : rows) {
    atom_label label;
    double radius = -1;
    label_atom(r.atomic_number, r.index, label, radius);
    EXPECT_EQ(label.trimmed(), r.label) << r.atomic_number << " " << r.index;
    EXPECT_EQ(radius, r.radius) << r.atomic_number;
  }
}

TEST(AtomLabels, UnknownElementsWarnAndFallBackToCarbon) {
  struct row {
    std::int32_t atomic_number;
    std::string field;  // the number as the three-column field shows it
  } rows[] = {{26, " 26"}, {5, "  5"}, {0, "  0"}, {-12, "-12"}, {1000, "***"}, {-100, "***"}};
  for (const row& r : rows) {
    atom_label label;
    double radius = -1;
    auto result = test_support::run_guarded([&] { label_atom(r.atomic_number, 4, label, radius); });
    EXPECT_EQ(result.exit_code, 0) << r.atomic_number;
    EXPECT_EQ(label.trimmed(), "C_4") << r.atomic_number;
    EXPECT_EQ(radius, 0.5) << r.atomic_number;
    EXPECT_EQ(result.out, " Atom with " + r.field + "electrons is unknown. Modify subroutineroutine\r\n"
                          " Please modify subroutine \"label_atom\" in \"rhogridmapper\" !!!\r\n")
        << r.atomic_number;
  }
}
