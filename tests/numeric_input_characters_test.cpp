// READ statements on files holding bytes that belong to no number, a NUL byte among
// them: each is an illegal character in numeric input, never the end of the value.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "record_io/formatted_input.h"
#include "record_io/list_directed_input.h"
#include "record_io/units.h"
#include "test_support.h"

using namespace record_io;
using namespace std::string_view_literals;

using test_support::eof_report_20;
using test_support::illegal_report_20;

namespace {


// Selects which READ form a row runs; the switch below maps each value to one call on unit 20.
enum class statement { list_double, list_doubles, list_integer, formatted_integer };

TEST(NumericInput, BytesOutsideTheNumberSyntax) {
  const struct {
    std::string_view content;
    statement read;
    const char* out;  // "" when the statement must fail
  } rows[] = {
      {"4.32E-01 7\n", statement::list_double, "0.432"},  // the fixture itself reads
      {"4.32\0" "002E-01\n"sv, statement::list_double, ""},
      {"\0" "garbage\n"sv, statement::list_double, ""},
      {"1.5 2.5 4.3\0" "2\n"sv, statement::list_doubles, ""},
      {"-\0" "1\n"sv, statement::list_double, ""},
      {"12\0" "3\n"sv, statement::list_integer, ""},
      {"  1\0" "2\n"sv, statement::formatted_integer, ""},
  };
  // Each row gets its own temporary directory, and unit 20 is opened, read and closed inside
  // run_guarded, so a failing READ is seen as captured output, error report and exit code.
  for (const auto& row : rows) {
    test_support::temp_dir dir;
    // Building the std::string from the string_view keeps every byte after an embedded NUL, where
    // a const char* would stop at it.
    test_support::write_file(dir.file("in.txt"), std::string(row.content));
    const auto r = test_support::run_guarded([&] {
      open_unit(20, dir.file("in.txt"), {});
      double x[3] = {0, 0, 0};
      std::int32_t n = 0;
      switch (row.read) {
        case statement::list_double: read_list_directed(20, {&x[0]}); break;
        case statement::list_doubles: read_list_directed(20, {std::span<double>(x)}); break;
        case statement::list_integer: read_list_directed(20, {&n}); break;
        case statement::formatted_integer: read_formatted(20, "(i4)", {&n}); break;
      }
      // Both arms of the conditional become double, so an integer n also prints through %g; a READ
      // that fails prints nothing, which is why failing rows expect "".
      std::printf("%g", row.read == statement::list_integer || row.read == statement::formatted_integer ? n : x[0]);
      std::fflush(stdout);
      close_unit(20);
    });
    // PrintToString escapes the NUL byte, so a failure message shows the whole content.
    const std::string shown = testing::PrintToString(std::string(row.content));
    const bool fails = *row.out == '\0';
    EXPECT_EQ(r.out, row.out) << shown;
    EXPECT_EQ(r.err, fails ? illegal_report_20 : "") << shown;
    // A failing row must report on stderr and exit with 255; a passing one exits with 0 and
    // reports nothing.
    EXPECT_EQ(r.exit_code, fails ? 255 : 0) << shown;
  }
}

}  // namespace
