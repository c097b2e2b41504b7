// Formatted WRITE: the characters of each field, of whole records, and the parsing of
// edit formats.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "record_io/formatted_output.h"
#include "record_io/host/fault_plan.h"
#include "record_io/host/platform.h"
#include "record_io/record_buffer.h"
#include "record_io/units.h"
#include "test_support.h"

using namespace record_io;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// Only the sign bit distinguishes this from a positive quiet NaN; it checks that the field shows
// "-NaN".
const double minus_nan = std::bit_cast<double>(std::uint64_t{0xFFF8000000000000});  // 0.0 / 0.0 on x86

// The field is filled with '?' first; since no expected field contains '?', every one of the w
// columns must be written by the edit.
std::string f_field(double x, int w, int d) {
  std::string field(static_cast<std::size_t>(w), '?');
  edit_f(field, x, d);
  return field;
}

std::string i_field(std::int32_t v, int w) {
  std::string field(static_cast<std::size_t>(w), '?');
  edit_i(field, v);
  return field;
}

std::string a_field(std::string_view v, int w) {
  std::string field(static_cast<std::size_t>(w), '?');
  edit_a(field, v);
  return field;
}

// A plain function is handed to edit_records, so the records are collected in this global and
// cleared at the start of each records call.
std::vector<std::string> captured;
void capture(std::int32_t, std::string_view chars) { captured.emplace_back(chars); }

// The records of one statement, as write_formatted would hand them to the unit.
std::vector<std::string> records(const edit_format& format, std::initializer_list<format_item> items) {
  // One buffer is reused for every statement, as a single statement record would be.
  static record_buffer record;
  captured.clear();
  edit_records(default_unit, record, format, items, capture);
  return captured;
}

// The bits are shown in failure messages because the printed decimal of x may not tell
// neighbouring doubles apart. 16 hex digits and the terminating NUL fit in 19 characters.
std::string bits_of(double x) {
  char text[19];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(x)));
  return text;
}

}  // namespace

// A value that rounds past the width gives stars: 9.996 as f4.2 becomes 10.00, which needs 5
// columns. 99.99995 as f8.4 gives exactly 8 characters, "100.0000", but its negative needs 9. A
// negative value that rounds to zero loses its sign. The last two rows show digits beyond the 16th
// as zeros and 20 decimals of 0.1 as "1" followed by zeros.
TEST(FieldEditing, FTable) {
  struct row {
    int w, d;
    double x;
    const char* field;
  } rows[] = {
      {12, 5, 3.14159, "     3.14159"},
      {12, 5, -3.14159, "    -3.14159"},
      {12, 5, 123456.7, "123456.70000"},
      {12, 5, 1234567.0, "************"},
      {12, 5, -12345.678901, "-12345.67890"},
      {12, 5, -123456.7, "************"},
      {12, 5, 0.0, "     0.00000"},
      {12, 5, -0.0, "     0.00000"},
      {12, 5, -0.000001, "     0.00000"},
      {12, 5, 0.000005, "     0.00001"},  // rounds up out of zero: carry past the first digit
      {12, 5, -0.000005, "    -0.00001"},
      {12, 5, 12.000005, "    12.00001"},  // just below the tie, but its scaled value is not
      {5, 2, 0.125, " 0.13"},             // an exact tie goes away from zero
      {5, 2, -0.125, "-0.13"},
      {5, 2, 2.675, " 2.67"},             // just below the tie, and no scaling
      {4, 2, 0.7, "0.70"},
      {4, 2, 1.2, "1.20"},
      {4, 2, -0.7, "-.70"},               // the sign takes the leading zero's column
      {4, 2, -0.001, " .00"},             // zero without sign, but no room for its zero
      {4, 2, 0.001, "0.00"},
      {4, 2, 9.996, "****"},              // rounds to 10.00
      {4, 2, 10.0, "****"},
      {8, 4, 99.99995, "100.0000"},
      {8, 4, -99.99995, "********"},
      {8, 4, 0.05, "  0.0500"},
      {8, 4, -0.00005, " -0.0001"},
      {10, 4, 1e300, "**********"},
      {10, 4, 1e-300, "    0.0000"},
      {10, 4, 5e-324, "    0.0000"},      // subnormal: zero
      {12, 5, -1e-320, "     0.00000"},   // a negative subnormal rounds to zero: no sign
      {4, 2, -5e-324, " .00"},
      {3, 1, -1e-320, " .0"},
      {12, 5, inf, "         INF"},
      {12, 5, -inf, "        -INF"},
      {4, 2, inf, " INF"},
      {4, 2, -inf, "-INF"},
      {3, 1, -inf, "***"},
      {10, 4, minus_nan, "      -NaN"},
      {10, 4, std::numeric_limits<double>::quiet_NaN(), "       NaN"},
      // More than 16 digits before the point: the 17th and later show zeros.
      {30, 2, 123456789012345678901.0, "      123456789012345700000.00"},
      {25, 20, 0.1, "   0.10000000000000000000"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(f_field(r.x, r.w, r.d), r.field) << "f" << r.w << "." << r.d << " of " << r.x
                                               << " (bits " << bits_of(r.x) << ")";
  }
}

// The width counts the minus sign: INT32_MIN needs 11 columns and gives stars in 10. In the A
// rows, a shorter value is right-justified with leading blanks, a longer one keeps its leftmost w
// characters, and trailing blanks in the value are kept.
TEST(FieldEditing, IAndATables) {
  struct i_row {
    int w;
    std::int32_t v;
    const char* field;
  } i_rows[] = {
      {2, 3, " 3"},   {2, -5, "-5"},   {2, 100, "**"},  {2, -10, "**"},
      {3, 0, "  0"},  {4, 40, "  40"}, {1, 9, "9"},     {1, -1, "*"},
      {11, std::numeric_limits<std::int32_t>::min(), "-2147483648"},
      {10, std::numeric_limits<std::int32_t>::min(), "**********"},
      {12, std::numeric_limits<std::int32_t>::max(), "  2147483647"},
  };
  for (const i_row& r : i_rows) EXPECT_EQ(i_field(r.v, r.w), r.field) << "i" << r.w << " of " << r.v;

  struct a_row {
    int w;
    const char* v;
    const char* field;
  } a_rows[] = {
      {6, "C1", "    C1"}, {2, "abc", "ab"}, {2, "ab", "ab"}, {3, "", "   "}, {2, "a ", "a "},
  };
  for (const a_row& r : a_rows) EXPECT_EQ(a_field(r.v, r.w), r.field) << "a" << r.w << " of '" << r.v << "'";
}

// Each row compares every record of one statement. A span of three integers fills "3i4" just as
// three separate integers do, the 100-character value keeps its trailing blanks, and "(a)" with no
// items or an empty string still gives one empty record.
TEST(FormattedWrite, RecordTable) {
  static constexpr edit_format a_i2{"(a,i2)"};
  static constexpr edit_format atom{"(i2,a6,a2,3f12.5)"};
  static constexpr edit_format cell{"(a,f8.4,3x,a,f8.4,3x,a,f8.4)"};
  static constexpr edit_format mesh{"(a,3i4)"};
  static constexpr edit_format indented{"(10x,a)"};
  static constexpr edit_format breaks{"(//,a)"};
  static constexpr edit_format whole{"(a)"};
  static constexpr edit_format atom_in{"(5a,3f12.5,a,f4.2,a)"};
  static constexpr edit_format trailing{"(a,2x,/)"};

  const std::string name100 = std::string("si").append(98, ' ');
  const double position[] = {1.0, -2.5, 0.25};
  const std::int32_t counts[] = {40, 40, 120};

  struct row {
    std::vector<std::string> got, expected;
  } rows[] = {
      {records(a_i2, {"Number of data files: ", 3}), {"Number of data files:  3"}},
      {records(atom, {1, "C1", " :", 1.0, -2.5, -0.000001}),
       {" 1    C1 :     1.00000    -2.50000     0.00000"}},
      {records(cell, {"a=", 10.2, "b=", 10.2, "c=", -3.75}), {"a= 10.2000   b= 10.2000   c= -3.7500"}},
      {records(mesh, {" Nb mesh : ", 40, 40, 120}), {" Nb mesh :   40  40 120"}},
      {records(mesh, {" Nb mesh : ", std::span<const std::int32_t>(counts)}), {" Nb mesh :   40  40 120"}},
      {records(indented, {"run1/si.in"}), {"          run1/si.in"}},
      {records(breaks, {" Read rho, be patient ..."}), {"", "", " Read rho, be patient ..."}},
      {records(whole, {name100}), {name100}},
      {records(whole, {""}), {""}},
      {records(whole, {}), {""}},
      {records(atom_in, {"!ATOM   NAME=", "Si1 ", " ", "X=", " ", std::span<const double>(position), " R=", 0.7, " !"}),
       {"!ATOM   NAME=Si1  X=      1.00000    -2.50000     0.25000 R=0.70 !"}},
      // The positioning after the last item is carried out; skipped columns that
      // nothing follows are not part of the record.
      {records(trailing, {"end"}), {"end", ""}},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.expected);
}

// Each EXPECT_DEATH runs its statement in a child process. In the last one, the span's three
// doubles count as three items for two f descriptors, one too many.
TEST(FormattedWrite, ProgrammingErrorsEndTheProcess) {
  static constexpr edit_format a_i2{"(a,i2)"};
  static record_buffer record;
  auto edit = [&](std::initializer_list<format_item> items) {
    edit_records(default_unit, record, a_i2, items, capture);
  };
  EXPECT_DEATH(edit({"n", 1, "more"}), "record layer misuse");  // more items than descriptors
  EXPECT_DEATH(edit({1, 1}), "record layer misuse");            // an integer for "a"
  EXPECT_DEATH(edit({"n", 1.0}), "record layer misuse");        // a real for "i2"
  EXPECT_DEATH(edit({"n", "x"}), "record layer misuse");        // characters for "i2"
  const double three[] = {1.0, 2.0, 3.0};
  static constexpr edit_format two_f{"(2f8.4)"};
  EXPECT_DEATH(edit_records(default_unit, record, two_f, {std::span<const double>(three)}, capture),
               "record layer misuse");
}

// Every record reaches the file ending in CR LF, including the two empty records produced by the
// leading slashes.
TEST(FormattedWrite, ReachesTheUnitWithCrLf) {
  test_support::temp_dir dir;
  const std::string path = dir.file("out.txt");
  static constexpr edit_format breaks{"(//,a)"};
  static constexpr edit_format count{"(a,i2)"};
  open_unit(11, path, {});
  write_formatted(11, breaks, " Read rho");
  write_formatted(11, count, "n=", 7);
  close_unit(11);
  EXPECT_EQ(test_support::read_file(path), "\r\n\r\n Read rho\r\nn= 7\r\n");
}

// The one failure of the statement itself: the record cannot grow.
TEST(FormattedWrite, RecordThatCannotGrowEndsTheRun) {
  static constexpr edit_format whole{"(a)"};
  const std::string long_value(1 << 20, 'x');
  const test_support::run_result ended = test_support::run_guarded([&] {
    // Releasing the shared statement record ensures the 1 MiB value really needs an allocation,
    // and with fail_allocation_after at 0 that allocation fails. This runs in a child, so the
    // fault setting ends with it.
    statement_record().release();  // whatever an earlier test grew it to
    platform::faults().fail_allocation_after = 0;
    write_formatted(default_unit, whole, long_value);
  });
  EXPECT_EQ(ended.exit_code, 255);
  EXPECT_EQ(ended.out, "");
  // The report names the default unit as "*" and writes nothing to standard output.
  EXPECT_EQ(ended.err, "? RECORDIO Runtime Error:\n? Buffer allocation failed\n? WRITE(UNIT=*,...\n");
}

// ---- edit formats ----------------------------------------------------------------

namespace {

// The descriptors are spelled in one canonical form, lowercase and blank-separated, with repeat
// counts expanded: "3f12.5" becomes "f12.5 f12.5 f12.5". A width-less "a" shows no width.
std::string descriptors(const edit_format& format) {
  std::string text;
  for (const edit_descriptor& e : format) {
    if (!text.empty()) text += ' ';
    switch (e.kind) {
      case descriptor_kind::a: text += 'a'; break;
      case descriptor_kind::a_w: text += 'a'; text += std::to_string(e.w); break;
      case descriptor_kind::i: text += 'i'; text += std::to_string(e.w); break;
      case descriptor_kind::f:
        text += 'f'; text += std::to_string(e.w); text += '.'; text += std::to_string(e.d);
        break;
      case descriptor_kind::x: text += std::to_string(e.w); text += 'x'; break;
      case descriptor_kind::slash: text += '/'; break;
    }
  }
  return text;
}

// Parsed while compiling: a wrong literal would not build.
static_assert(edit_format{"(5a,3f12.5,a,f4.2,a)"}.size() == 11);
// These are checked while compiling, so edit_format's constructor runs in constant evaluation. The
// 11 counts 5 a, 3 f12.5, a, f4.2 and a.
static_assert(edit_format{"(//,a)"}[1].kind == descriptor_kind::slash);

}  // namespace

// A count before "/" repeats it ("2/" gives two slashes), and "()" gives no descriptors at all.
TEST(EditFormat, DescriptorSequences) {
  struct row {
    const char* format;
    const char* sequence;
  } rows[] = {
      {"(a)", "a"},
      {"(a,i2)", "a i2"},
      {"(a,i2,a,a)", "a i2 a a"},
      {"(//,a)", "/ / a"},
      {"(a,i4)", "a i4"},
      {"(10x,a)", "10x a"},
      {"(5a,3f12.5,a,f4.2,a)", "a a a a a f12.5 f12.5 f12.5 a f4.2 a"},
      {"(i2,a6,a2,3f12.5)", "i2 a6 a2 f12.5 f12.5 f12.5"},
      {"(a,i3,a)", "a i3 a"},
      {"(a,f12.5)", "a f12.5"},
      {"(a,3i4)", "a i4 i4 i4"},
      {"(a,3f10.4)", "a f10.4 f10.4 f10.4"},
      {"(a,f8.4,3x,a,f8.4,3x,a,f8.4)", "a f8.4 3x a f8.4 3x a f8.4"},
      {"(A, I2 / F8.4)", "a i2 / f8.4"},  // case and blanks do not matter; "/" separates
      {"(a/a)", "a / a"},
      {"(2/)", "/ /"},
      {"()", ""},
  };
  for (const row& r : rows) EXPECT_EQ(descriptors(edit_format{r.format}), r.sequence) << r.format;
}

// These include other descriptor letters, a missing or zero width, f without decimals, and f3.2,
// which is rejected while f4.2 is accepted. Also rejected are empty or doubled commas, two
// descriptors without a separator, missing or extra parentheses, text after the closing one, and
// an empty string. Each rejection ends the process, so each needs its own death test.
TEST(EditFormat, UnsupportedOrMalformedIsAProgrammingError) {
  const char* rows[] = {
      "(e12.5)",  "(g10.3)", "(l2)",    "(es10.3)", "(t5,a)",  "(i)",      "(f8)",     "(f8.)",
      "(f3.2)",   "(x,a)",   "(0a)",    "(a0)",     "(a,,a)",  "(,a)",     "(a,)",     "(aa)",
      "a",        "(a",      "(a))",    "(a) x",    "('x')",   "(10000x)", "(40a)",    "",
  };
  for (const char* format : rows) {
    EXPECT_DEATH(edit_format{format}, "record layer misuse") << format;
  }
}
