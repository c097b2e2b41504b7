// Element symbols to atomic numbers: a few rows of the table, every case, and words
// that are no symbol; the Python tool's copy of the table.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "conversion/element_symbols_table.h"
#include "test_support.h"

using conversion::atomic_number_of_symbol;
using conversion::element_symbols;

TEST(ElementSymbols, RowsOfTheTable) {
  struct row {
    std::size_t z;
    std::string_view symbol;
  } rows[] = {{1, "H"}, {2, "He"}, {6, "C"}, {23, "V"}, {27, "Co"}, {30, "Zn"}, {46, "Pd"}, {74, "W"},
              {92, "U"}, {103, "Lr"}, {118, "Og"}};
  for (const row& r : rows) EXPECT_EQ(element_symbols[r.z], r.symbol) << r.z;
  // Every symbol maps back to its own number: no two symbols meet when case is ignored.
  for (std::size_t z = 1; z < element_symbols.size(); ++z) {
    std::int32_t number = -1;
    EXPECT_TRUE(atomic_number_of_symbol(element_symbols[z], number)) << z;
    EXPECT_EQ(number, static_cast<std::int32_t>(z)) << element_symbols[z];
  }
}

TEST(ElementSymbols, WordsToAtomicNumbers) {
  struct row {
    std::string_view word;
    std::int32_t number;  // -1: no symbol, the number stays unchanged
  } rows[] = {{"Ga", 31}, {"ga", 31}, {"GA", 31}, {"gA", 31}, {"c", 6}, {"CO", 27}, {"og", 118},
              {"", -1},   {"X", -1},  {"Xx", -1}, {"Gaa", -1}, {"G1", -1}, {"1", -1}, {"C_", -1},
              {"Q", -1},  {"J", -1}};
  for (const row& r : rows) {
    std::int32_t number = -1;
    EXPECT_EQ(atomic_number_of_symbol(r.word, number), r.number != -1) << r.word;
    EXPECT_EQ(number, r.number) << r.word;
  }
}

// tools/rhogrid.py runs without the program and keeps its own list, ELEMENTS: the
// words of the string literals between "ELEMENTS = (" and ").split()". It must be
// this table, in the same order.
TEST(ElementSymbols, ThePythonToolHasTheSameTable) {
  const std::string tool = test_support::read_file(RGM_SOURCE_DIR "/tools/rhogrid.py");
  const std::size_t begin = tool.find("\nELEMENTS = (");
  const std::size_t end = tool.find(").split()", begin);
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::string literals;  // the literals joined as Python joins adjacent ones
  bool in_literal = false;
  for (std::size_t i = begin; i < end; ++i) {
    if (tool[i] == '"') {
      in_literal = !in_literal;
    } else if (in_literal) {
      literals += tool[i];
    }
  }
  std::vector<std::string> symbols;
  std::istringstream words(literals);
  for (std::string word; words >> word;) symbols.push_back(word);
  ASSERT_EQ(symbols.size(), element_symbols.size() - 1);
  for (std::size_t z = 1; z < element_symbols.size(); ++z) EXPECT_EQ(symbols[z - 1], element_symbols[z]) << z;
}
