/*
 * Checks decimal_integer's text against rows covering zero, one to ten digits, negatives and both
 * ends of int32_t. A failing row also prints the value it came from.
 */
#include "record_io/numeric/integer_digits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

namespace {

TEST(DecimalInteger, EveryWidthAndBothEnds) {
  // The lowest value is taken from numeric_limits because the literal -2147483648 is the negation
  // of 2147483648, which is too large for int32_t and so has a wider type.
  constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  const struct {
    std::int32_t value;
    std::string_view text;
  } rows[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {1000, "1000"},
      {-1, "-1"},
      {-5, "-5"},
      {-100, "-100"},
      {999999999, "999999999"},
      {1000000000, "1000000000"},
      {2147483647, "2147483647"},
      {lowest, "-2147483648"},
  };
  for (const auto& row : rows) EXPECT_EQ(record_io::decimal_integer(row.value).view(), row.text) << row.value;
}

}  // namespace
