// The one vocabulary of values in text: which texts are numbers, how a record splits
// into values, and that the grid's fast scanner takes nothing the vocabulary does not.
#include "record_io/numeric/value_characters.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "record_io/numeric/plain_values_scanner.h"

using namespace std::string_view_literals;
using record_io::is_integer_text;
using record_io::is_real_text;

namespace {

// The values a splitter gives, up to and including the first "".
std::vector<std::string_view> values_of(std::string_view text) {
  record_io::value_splitter splitter(text);
  std::vector<std::string_view> values;
  do values.push_back(splitter.next());
  while (!values.back().empty() && values.size() < 10);
  return values;
}

// Which texts are values at all. A NUL byte is a character like any other outside
// the set: it must not pass for the end of the text.
TEST(ValueCharacters, IntegerAndRealTexts) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view text;
    bool integer;
    bool real;
  } rows[] = {
      {"42", true, true},
      {"-7", true, true},
      {"+", true, true},
      {"", true, true},
      {"1.5E-3", false, true},
      {"-.5", false, true},
      {"1.5-3", false, true},
      {"1d5", false, true},
      {"+Inf", false, true},
      {"nan(1)", false, true},  // after I or N nothing is looked at
      {"1-2", false, true},
      {"1,5", false, false},
      {"1 2", false, false},
      {"x", false, false},
      {"0x1p3", false, false},
      {"4.32\0" "002E-01"sv, false, false},
      {"\0" "garbage"sv, false, false},
      {"\0"sv, false, false},
      {"12\0"sv, false, false},
      {"-\0" "1"sv, false, false},
      {"1E\0"sv, false, false},
  };
  for (const auto& row : rows) {
    const std::string shown = testing::PrintToString(std::string(row.text));
    EXPECT_EQ(record_io::is_integer_text(row.text), row.integer) << shown;
    EXPECT_EQ(record_io::is_real_text(row.text), row.real) << shown;
  }
}

TEST(ValueCharacters, ValuesBetweenBlanksOrOneComma) {
  using values = std::vector<std::string_view>;
  const struct {
    std::string_view text;
    values want;
  } rows[] = {
      {"  6  0.0, 1.5,-2 /x", {"6", "0.0", "1.5", "-2", ""}},
      {"6\t,\t1", {"6", "1", ""}},
      {"6,,1", {"6", ""}},
      {",6", {""}},
      {"6 1.5,", {"6", "1.5", ""}},
      {"6/", {"6", ""}},
      {"'Si' 1", {"'Si'", "1", ""}},  // quotes are ordinary characters
      {"4.32\0" "2E-01 7"sv, {"4.32\0" "2E-01"sv, "7", ""}},
      {"\0 1"sv, {"\0"sv, "1", ""}},
      {" \t ", {""}},
  };
  for (const auto& row : rows) {
    const std::string shown = testing::PrintToString(std::string(row.text));
    EXPECT_EQ(values_of(row.text), row.want) << shown;
    EXPECT_EQ(record_io::value_splitter(row.text).at_end(), row.text.find_first_not_of(" \t") == row.text.npos)
        << shown;
  }
}

// The scanner has its own tests of one character at a time, for speed; every byte it
// takes as part of a plain value or as a blank between values must be so for the
// vocabulary too.
TEST(ValueCharacters, ThePlainValuesScannerTakesNothingElse) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const std::string shown = testing::PrintToString(std::string(1, c));
    double out[2];
    const std::string between = std::string("1") + c + "2\n";
    if (record_io::scan_plain_values(between.data(), between.data() + between.size(), out).converted == 2) {
      EXPECT_TRUE(record_io::is_blank(c) || c == '\n') << shown;
    }
    if (record_io::is_blank(c) || c == '\n') continue;
    for (const std::string& value : {std::string(1, c) + "1", std::string("1") + c + "1"}) {
      const std::string text = value + " \n";
      const auto r = record_io::scan_plain_values(text.data(), text.data() + text.size(), {out, 1});
      if (r.converted == 1 && r.stop == text.data() + value.size()) {
        EXPECT_TRUE(is_real_text(value)) << testing::PrintToString(value);
      }
    }
  }
}

}  // namespace
