// Labels and minimum radii of atoms, and the warning for an element without an entry.
#include <gtest/gtest.h>

#include "conversion/atom_labels.h"
#include "test_support.h"

using conversion::atom_label;
using conversion::label_atom;

// Each row checks the label and the radius for one atom. A one-letter symbol is followed by '_', a
// two-letter one directly by the index, and the radii are exact double values of floats, so they
// are compared for equality.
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
  // radius starts at -1, so a call that never sets it fails the comparison.
  for (const row& r : rows) {
    atom_label label;
    double radius = -1;
    label_atom(r.atomic_number, r.index, label, radius);
    EXPECT_EQ(label.trimmed(), r.label) << r.atomic_number << " " << r.index;
    EXPECT_EQ(radius, r.radius) << r.atomic_number;
  }
}

// An element without an entry does not end the run: the exit code is 0, the label is carbon's
// symbol with the given index, the radius is 0.5, and two warning lines are printed.
TEST(AtomLabels, UnknownElementsWarnAndFallBackToCarbon) {
  struct row {
    std::int32_t atomic_number;
    std::string field;  // the number as the three-column field shows it
  } rows[] = {{26, " 26"}, {5, "  5"}, {0, "  0"}, {-12, "-12"}, {1000, "***"}, {-100, "***"}};
  for (const row& r : rows) {
    atom_label label;
    double radius = -1;
    // run_guarded reports the exit code and what was printed, so the warning text can be compared
    // whole.
    auto result = test_support::run_guarded([&] { label_atom(r.atomic_number, 4, label, radius); });
    EXPECT_EQ(result.exit_code, 0) << r.atomic_number;
    EXPECT_EQ(label.trimmed(), "C_4") << r.atomic_number;
    EXPECT_EQ(radius, 0.5) << r.atomic_number;
    // The expected text has no blank between the field and "electrons", and each line ends with CR
    // LF.
    EXPECT_EQ(result.out, " Atom with " + r.field + "electrons is unknown. Modify subroutineroutine\r\n"
                          " Please modify subroutine \"label_atom\" in \"rhogridmapper\" !!!\r\n")
        << r.atomic_number;
  }
}

// The extended reading names every element 1 to 118 by its own symbol, with a default
// radius and one line that says how to set another; the rest still falls back to carbon.
TEST(AtomLabels, OwnSymbolsForElementsInNoTable) {
  struct row {
    std::int32_t atomic_number;
    std::string label;
    double radius;
    std::string line;  // "" : the two warning lines of the carbon fallback
  } rows[] = {
      {79, "Au2", 1.2000000476837158203125,
       " Au: no minimum radius for atomic number 79, RMIN=1.20 taken; to set one, add \"79 Au 1.20\" to the element "
       "file (RHOGRIDMAPPER_ELEMENTS)\r\n"},
      {30, "Zn2", 1.2000000476837158203125,
       " Zn: no minimum radius for atomic number 30, RMIN=1.20 taken; to set one, add \"30 Zn 1.20\" to the element "
       "file (RHOGRIDMAPPER_ELEMENTS)\r\n"},
      {2, "He2", 0.449999988079071044921875,
       " He: no minimum radius for atomic number 2, RMIN=0.45 taken; to set one, add \"2 He 0.45\" to the element "
       "file (RHOGRIDMAPPER_ELEMENTS)\r\n"},
      {3, "Li2", 0.5, ""},
      {4, "Be2", 0.5, ""},
      {5, "B_2", 0.5,
       " B: no minimum radius for atomic number 5, RMIN=0.50 taken; to set one, add \"5 B 0.50\" to the element "
       "file (RHOGRIDMAPPER_ELEMENTS)\r\n"},
      {10, "Ne2", 0.800000011920928955078125, ""},
      {118, "Og2", 1.2000000476837158203125, ""},
      {14, "Si2", 1.2000000476837158203125, "<none>"},  // in the table: no line at all
      {0, "C_2", 0.5, ""},
      {-1, "C_2", 0.5, ""},
      {119, "C_2", 0.5, ""},
  };
  for (const row& r : rows) {
    // A mismatch inside the child exits with 3, so the parent checks the child's exit code
    // together with what it printed.
    auto result = test_support::run_in_child([&] {
      atom_label label;
      double radius = -1;
      // With own_symbol and index 2, elements 1 to 118 keep their own symbol, giving labels such
      // as "Au2" and "B_2".
      label_atom(r.atomic_number, 2, label, radius, {}, conversion::unknown_elements::own_symbol);
      if (label.trimmed() != r.label || radius != r.radius) ::_exit(3);
    });
    EXPECT_EQ(result.exit_code, 0) << r.atomic_number;
    // Numbers outside 1 to 118 must still print the carbon warning, whatever the row's line says;
    // 0, -1 and 119 all expect C_2.
    const bool fallback = r.atomic_number <= 0 || r.atomic_number > 118;
    if (fallback) {
      EXPECT_NE(result.out.find("electrons is unknown."), std::string::npos) << r.atomic_number;
    } else if (r.line == "<none>") {
      EXPECT_EQ(result.out, "") << r.atomic_number;
    } else if (!r.line.empty()) {
      EXPECT_EQ(result.out, r.line) << r.atomic_number;
    } else {
      EXPECT_NE(result.out.find(": no minimum radius for atomic number"), std::string::npos) << r.atomic_number;
      EXPECT_EQ(result.out.find("electrons is unknown."), std::string::npos) << r.atomic_number;
    }
  }
}

// With the elements already noted, an element's line comes once, before its first atom;
// every atom still gets its label and radius, and the carbon fallback still warns each time.
TEST(AtomLabels, OwnSymbolLineOnceAnElement) {
  // All eight atoms share one noted_elements, so V and Co print their line once each, O from the
  // table prints nothing, and both atoms with number 0 warn.
  auto result = test_support::run_in_child([] {
    conversion::noted_elements noted;
    const std::int32_t numbers[] = {23, 8, 23, 27, 23, 27, 0, 0};
    const char* labels[] = {"V_1", "O_2", "V_3", "Co4", "V_5", "Co6", "C_7", "C_8"};
    for (std::int32_t i = 0; i < 8; ++i) {
      atom_label label;
      double radius = -1;
      label_atom(numbers[i], i + 1, label, radius, {}, conversion::unknown_elements::own_symbol, &noted);
      // Expected radius: 0.5 for the carbon fallback, 0.8f for oxygen and 1.2f for V and Co,
      // compared exactly after the float widens to double.
      if (label.trimmed() != labels[i] || radius != (numbers[i] == 0 ? 0.5 : numbers[i] == 8 ? 0.8f : 1.2f)) ::_exit(3);
    }
  });
  EXPECT_EQ(result.exit_code, 0);
  const std::string warning = " Atom with   0electrons is unknown. Modify subroutineroutine\r\n"
                              " Please modify subroutine \"label_atom\" in \"rhogridmapper\" !!!\r\n";
  // The output follows each element's first atom: V at atom 1, Co at atom 4, then the two warnings
  // for atoms 7 and 8.
  EXPECT_EQ(result.out,
            " V: no minimum radius for atomic number 23, RMIN=1.20 taken; to set one, add \"23 V 1.20\" to the element "
            "file (RHOGRIDMAPPER_ELEMENTS)\r\n"
            " Co: no minimum radius for atomic number 27, RMIN=1.20 taken; to set one, add \"27 Co 1.20\" to the "
            "element file (RHOGRIDMAPPER_ELEMENTS)\r\n" +
                warning + warning);
}
