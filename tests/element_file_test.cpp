// The user's element table: which lines are rows, which are passed over, and the
// first bad line with its reason.
#include <gtest/gtest.h>

#include "conversion/element_file.h"

using conversion::element_row;
using conversion::parse_element_rows;

// The good text mixes every accepted separator: commas with blanks around them, blanks alone, a
// tab, and a CR LF ending. Comment lines, even indented ones, and the empty line give no row, and
// the last line counts without a newline.
TEST(ElementFile, RowsOfAGoodFile) {
  std::vector<element_row> rows;
  const auto fault = parse_element_rows(
      "# my elements\n\n  # indented comment\n27, Co, 1.20\n23 V 1.1\r\n\t30,zn ,0.75\n14 Si 1.5\n"
      "27 Co 1.3\n0 X .5\n118 Og 9.99\n26 Fe 2",
      rows);
  // A line of 0 means no bad line was found; the reason is printed only when the assertion fails.
  ASSERT_EQ(fault.line, 0u) << fault.reason;
  // The eight data lines give seven rows because the second line for 27 replaces the values of the
  // first one in its place. Its radius is 1.3 rather than 1.20, and it stays first. One-letter
  // symbols come back padded with an underscore ("V" gives "V_"), "zn" keeps its case, ".5" reads
  // as 0.5 and "2" as 2.0.
  struct expected {
    std::int32_t number;
    std::string symbol;
    double radius;
  } want[] = {{27, "Co", 1.3}, {23, "V_", 1.1}, {30, "zn", 0.75}, {14, "Si", 1.5},
              {0, "X_", 0.5},  {118, "Og", 9.99}, {26, "Fe", 2.0}};
  ASSERT_EQ(rows.size(), std::size(want));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].atomic_number, want[i].number) << i;
    EXPECT_EQ(std::string(rows[i].symbol), want[i].symbol) << i;
    // The radii are compared exactly, so each parsed text must give the same double as the
    // matching literal here.
    EXPECT_EQ(rows[i].min_radius, want[i].radius) << i;
  }
}

TEST(ElementFile, FirstBadLineAndWhy) {
  const std::string shape = "expected: atomic number, symbol, minimum radius";
  const std::string number = "the atomic number is not an integer from 0 to 118";
  const std::string symbol = "the symbol is not one or two letters";
  const std::string radius = "the minimum radius is not a number from 0 to 9.99";
  // A trailing comment, a doubled or edge comma, or a semicolon all give the shape reason rather
  // than a reason about one value.
  struct row {
    std::string text;
    std::size_t line;
    std::string reason;
  } rows[] = {
      {"27 Co", 1, shape},
      {"# ok\n27 Co 1.2 extra\n", 2, shape},
      {"27 Co 1.2 # comment", 1, shape},
      {"27,,Co,1.2", 1, shape},
      {",27 Co 1.2", 1, shape},
      {"27 Co 1.2,", 1, shape},
      {"27;Co;1.2", 1, shape},
      {"119 Ts 1.0", 1, number},
      {"-1 H 1.0", 1, number},
      {"2.0 He 1.0", 1, number},
      {"Co 27 1.2", 1, number},
      {"27 Cob 1.2", 1, symbol},
      {"27 C1 1.2", 1, symbol},
      {"27 _C 1.2", 1, symbol},
      {"27 Co 10", 1, radius},
      {"27 Co 9.991", 1, radius},
      {"27 Co -1", 1, radius},
      {"27 Co 1.2.3", 1, radius},
      {"27 Co 1e0", 1, radius},
      {"27 Co .", 1, radius},
      {"27 Co nan", 1, radius},
      {std::string("27 Co 1.2\0" "5", 11), 1, radius},
      {std::string("2\0" "7 Co 1.2", 10), 1, number},
      {"27 Co 1.2/", 1, shape},  // a slash ends a value
      {"1 H 0.3\n\n2 He 0.3\n3 Li x\n4 Be y", 4, radius},
  };
  for (const row& r : rows) {
    std::vector<element_row> parsed;
    const auto fault = parse_element_rows(r.text, parsed);
    EXPECT_EQ(fault.line, r.line) << r.text;
    EXPECT_EQ(fault.reason, r.reason) << r.text;
  }
}
