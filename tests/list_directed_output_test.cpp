// List-directed WRITE: the field of a double and the records of character values.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "record_io/list_directed_output.h"
#include "record_io/record_buffer.h"
#include "record_io/units.h"
#include "test_support.h"

using namespace record_io;

namespace {

std::string record_of(std::initializer_list<format_item> items) {
  static record_buffer record;
  edit_list_directed(record, items);
  return std::string(record.view());
}

}  // namespace

TEST(ListDirected, RealFieldTable) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct row {
    double x;
    const char* field;
  } rows[] = {
      {1.0, "  1.00000000000000"},
      {-1.0, " -1.00000000000000"},
      {0.0, "  0.000000000000000"},
      {-0.0, "  0.000000000000000"},
      {0.5, "  0.500000000000000"},
      {123.456, "  123.456000000000"},
      {1.0 / 3.0, "  0.333333333333333"},
      {2.0 / 3.0, "  0.666666666666667"},
      {-2.0 / 3.0, " -0.666666666666667"},
      {0.1, "  0.100000000000000"},
      {9.999999999999998, "  10.0000000000000"},      // the rounding carries a digit over
      {0.9999999999999999, "  1.00000000000000"},
      {999999999999999.0, "  999999999999999."},
      {999999999999999.9, "  1000000000000000."},     // carried to 16 digits, none after the point
      {0.05, "  5.000000000000000E-002"},
      {0.0999, "  9.990000000000000E-002"},
      {0.09999999999999999, "  0.100000000000000"},      // rounds to 0.1 at 16 decimals
      {1.0e15, "  1.000000000000000E+015"},
      {-2.5e-7, " -2.500000000000000E-007"},
      // The scaled value carries the rounding of 10^307 and of the division by it:
      // 1.7976931348623146..., not ...157, so the 16th digit is 5.
      {std::numeric_limits<double>::max(), "  1.797693134862315E+308"},
      {std::numeric_limits<double>::min(), "  2.225073858507203E-308"},
      {std::numeric_limits<double>::denorm_min(), "  0.000000000000000"},  // subnormal: zero
      {inf, "  INF"},
      {-inf, " -INF"},
      {std::numeric_limits<double>::quiet_NaN(), "  NaN"},
      {std::bit_cast<double>(std::uint64_t{0xFFF8000000000000}), " -NaN"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(list_directed_real(r.x).view(), std::string_view(r.field))
        << "bits " << std::hex << std::bit_cast<std::uint64_t>(r.x);
  }
}

TEST(ListDirected, RecordTable) {
  const std::string name = std::string("si").append(6, ' ');
  struct row {
    std::string got, expected;
  } rows[] = {
      {record_of({1.0}), "   1.00000000000000"},
      {record_of({"!EOB"}), " !EOB"},
      {record_of({"job done"}), " job done"},
      {record_of({name}), " si      "},                        // trailing blanks stay
      {record_of({""}), " "},
      {record_of({}), " "},
      {record_of({"a", "b"}), " ab"},                             // joined without a blank
      {record_of({-1.0, "x"}), "  -1.00000000000000 x"},          // a blank after a number
      {record_of({"x", 0.5, 0.5}), " x  0.500000000000000  0.500000000000000"},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.expected);
  EXPECT_DEATH(record_of({"n", 1}), "record layer misuse");
}

TEST(ListDirected, ReachesTheUnitWithCrLf) {
  test_support::temp_dir dir;
  const std::string path = dir.file("si.in");
  open_unit(11, path, {});
  write_list_directed(11, {1.0});
  write_list_directed(11, {"!EOB"});
  close_unit(11);
  EXPECT_EQ(test_support::read_file(path), "   1.00000000000000\r\n !EOB\r\n");
}
