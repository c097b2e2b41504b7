/*
 * Tests double_from_text and integer_from_text against fixed tables, fixed NaN bit patterns, and
 * the exact reference from exact_reference_text.h, which also checks the power-of-ten table entry
 * by entry. Every double is compared by bit pattern, so signed zeros and NaNs must match exactly.
 * The randomised test feeds texts from text_generator to both the parser and reference_value, and
 * stops after 20 mismatches. Integer parsing is checked only by table.
 */
#include "record_io/numeric/number_from_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "record_io/numeric/power_of_ten_table.h"
#include "tests/exact_reference_text.h"

namespace {

using record_io::double_from_text;
using record_io::integer_from_text;

// The bit pattern is compared because == treats -0.0 as equal to 0.0 and never treats a NaN as
// equal to anything.
std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// Formats the bits as 16 zero-padded hex digits for failure messages; 32 bytes hold them and the
// terminator.
std::string hex_bits(double d) {
  char text[32];
  std::snprintf(text, sizeof text, "%016" PRIx64, bits(d));
  return text;
}

using namespace exact_reference;

// ---------------------------------------------------------------------------

void verify(const std::string& text, double expected) {
  const double got = double_from_text(text);
  EXPECT_EQ(bits(got), bits(expected))
      << '"' << text << "\" gives " << hex_bits(got) << " (" << got << "), expected "
      << hex_bits(expected) << " (" << expected << ")";
}

// Each text must give exactly 0.5. For example, "5-1" takes the bare sign as the exponent, 5 ×
// 10^-1, and "0.5 7" and "0.5x" stop at the first character that can't continue the number.
TEST(DoubleFromText, FormsOfOneValue) {
  for (const char* text : {"0.5", ".5", "5E-1", "5e-1", "5D-1", "5d-1", "+0.50E+00", "0.50000",
                           "0.5000000000000000000000001", "  0.5", "\t.5", "5-1", "5.-1",
                           "0.5x", "0.5 7", "500000000000000000000000000000E-30"}) {
    verify(text, 0.5);
  }
}

// Each row shows where parsing stops or saturates. For example, "1.5.3" stops at the second point,
// giving 1.5. "E5" has no significand digits and gives a zero carrying the text's sign.
TEST(DoubleFromText, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* text;
    double value;
  } rows[] = {
      {"5.", 5.0},
      {"1.5.3", 1.5},
      {"-0", -0.0},
      {"-0.0E5", -0.0},
      {"0", 0.0},
      {"7", 7.0},
      {"-7", -7.0},
      {"123e-", 123.0},
      {"123E+", 123.0},
      {"1.5-3", 1.5e-3},
      {"1.5+3", 1.5e3},
      {"1.5E-03", 1.5e-3},
      {"1.234567E-03", 1.234567e-3},
      {"0.12345678", 0.12345678},
      {"-2.5D2", -250.0},
      {"E5", 0.0},
      {"-E5", -0.0},
      {".", 0.0},
      {"+", 0.0},
      {"", 0.0},
      {"   ", 0.0},
      {"Inf", inf},
      {"i", inf},
      {"-infinity", -inf},
      {"+Iabc", inf},
      {"1E400", inf},
      {"-1E400", -inf},
      {"1E309", inf},
      {"1E-400", 0.0},
      {"-1E-400", -0.0},
      {"1E22", 1e22},
      {"1E-22", 1e-22},
      {"123456789012345E22", 123456789012345e22},
      // A zero significand stays a signed zero whatever the exponent.
      {"0E400", 0.0},
      {"-0E400", -0.0},
      {"0.000E99999999999", 0.0},
      // The significand never wraps: the 20th digit does not fit and raises e.
      {"18446744080000000000", 1.844674408e19},
      {"18446744073709551615", 18446744073709549568.0},  // 2^64-1 truncated to 53 bits
      {"18446744073709551616", 18446744073709549568.0},  // last digit dropped, e = 1
      {"184467440737095516160", 184467440737095495680.0},
      {"0.18446744080000000000", 0.1844674408},
      // e <= -309: the correctly rounded value of T * 10^e.
      {"2.5E-308", 2.5e-308},
      {"123456789E-316", 123456789e-316},
      {"4.9406564584124654E-324", 4.9406564584124654e-324},
      {"2E-324", 0.0},
      {"3E-324", 4.9406564584124654e-324},
      {"-1E-330", -0.0},
      {"1E-99999999999", 0.0},
      // Exponent digits saturate instead of wrapping.
      {"1E4294967297", inf},
      {"1E2147483648", inf},
      {"1E-4294967297", 0.0},
      {"1E0000000000000000000001", 10.0},
      // 17 digits lose their lowest bit to truncation, not rounding.
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740995", 9007199254740994.0},
  };
  for (const auto& row : rows) verify(row.text, row.value);
}

// Any text whose first non-blank character after an optional sign is n or N gives one fixed
// pattern, whatever follows. A minus sign sets only the top bit: 0x7F… becomes 0xFF….
TEST(DoubleFromText, QuietNanBitPatterns) {
  for (const char* text : {"NaN", "nan", "n", "N(123)", " +NaN"}) {
    EXPECT_EQ(bits(double_from_text(text)), 0x7FFF0000FFFFFFFFu) << text;
  }
  for (const char* text : {"-NaN", "-n"}) {
    EXPECT_EQ(bits(double_from_text(text)), 0xFFFF0000FFFFFFFFu) << text;
  }
}

// Where the powering's rounding shows: texts whose results differ from correctly
// rounded parsing. Checked against the reference rather than literals, and against
// strtod to show the difference is real.
TEST(DoubleFromText, DiffersFromCorrectRoundingWhereTheStepsSay) {
  // Each text must match the reference and also differ from strtod, so every row is a case where
  // this parser's rounding really departs from correct rounding.
  for (const char* text : {"1E308", "1E-308", "1.7976931348623157e308", "9007199254740995",
                           "1e300"}) {
    const double got = double_from_text(text);
    EXPECT_EQ(bits(got), bits(reference_value(text))) << text;
    EXPECT_NE(bits(got), bits(std::strtod(text, nullptr))) << text;
  }
}

// Entry k must equal reference_power(k) converted by to_double, for every k below
// power_of_ten_count.
TEST(PowerOfTenTable, MatchesTheUnlimitedRangePowering) {
  for (int k = 0; k < record_io::power_of_ten_count; ++k) {
    const double expected = to_double(reference_power(k));
    EXPECT_EQ(bits(record_io::power_of_ten[k]), bits(expected)) << "10^" << k;
  }
  // From 309 on the power no longer fits a double, so the table ends there.
  EXPECT_TRUE(std::isinf(to_double(reference_power(record_io::power_of_ten_count))));
  // Even the largest int exponent gives infinity rather than failing, so the reference powering
  // saturates.
  EXPECT_TRUE(std::isinf(to_double(reference_power(2147483647))));
}

// ---------------------------------------------------------------------------
// The randomised check.

class text_generator {
 public:
  // A fixed seed gives the same text sequence on every run, so a failure reproduces.
  explicit text_generator(std::uint64_t seed) : rng_(seed) {}

  // Builds one text: optional leading blanks, sign, 1 to 40 digits split between integer and
  // fraction parts, optional runs of zeros, an exponent in one of several forms, and sometimes one
  // trailing junk character.
  std::string next() {
    std::string s;
    if (chance(5)) s += chance(2) ? " " : "\t ";
    if (chance(3)) s += chance(2) ? '-' : '+';
    const int digits = uniform(1, 40);
    // One text in four puts every digit after the point.
    int integer_digits = chance(4) ? 0 : uniform(0, digits);
    if (chance(6)) {  // straddle the 64-bit room: a 19-digit prefix near 2^64/10
      s += "18446744073709551";
      s += static_cast<char>('5' + uniform(0, 2));
      // The prefix adds 18 integer digits, so 18 are taken from the random integer count; it
      // floors at 0 and the fraction keeps its share.
      integer_digits = std::max(integer_digits - 18, 0);
    }
    if (chance(8)) s.append(static_cast<std::size_t>(uniform(1, 25)), '0');  // leading zeros
    append_digits(s, integer_digits);
    const int fraction_digits = digits - integer_digits;
    // A point also appears one time in four with no fraction digits, giving forms like "12.".
    if (fraction_digits > 0 || chance(4)) {
      s += '.';
      if (chance(6)) s.append(static_cast<std::size_t>(uniform(1, 25)), '0');
      append_digits(s, fraction_digits);
      if (chance(6)) s.append(static_cast<std::size_t>(uniform(1, 25)), '0');  // trailing zeros
    }
    // Form 0 (one in ten) has no exponent, 1–7 use a letter with an optional sign, and 8–9 use
    // only a sign.
    const int form = uniform(0, 9);
    if (form > 0) {
      if (form <= 7) {
        s += "EeDd"[uniform(0, 3)];
        const int sign = uniform(0, 2);
        if (sign > 0) s += sign == 1 ? '+' : '-';
      } else {
        s += chance(2) ? '+' : '-';  // bare-sign exponent
      }
      // One exponent in 30 has no digits, as in "123e-".
      if (!chance(30)) {
        std::int64_t x;
        const int size = uniform(0, 19);
        if (size == 0) {
          // This reaches up to 9,999,999,999, beyond 32 bits, so exponent saturation is exercised.
          x = uniform(0, 9) * 1000000000LL + uniform(0, 999999999);  // huge, may saturate
        } else if (size == 1) {
          x = uniform(300, 420);  // around the ends of the double range
        } else {
          x = uniform(0, 360);
        }
        // Leading zeros in the exponent must not change its value.
        if (chance(10)) s.append(static_cast<std::size_t>(uniform(1, 5)), '0');
        s += std::to_string(x);
      }
    }
    if (chance(20)) s += "xE5/"[uniform(0, 3)];  // trailing junk
    return s;
  }

 private:
  // True with probability 1/one_in.
  bool chance(int one_in) { return uniform(1, one_in) == 1; }
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  void append_digits(std::string& s, int n) {
    for (int k = 0; k < n; ++k) s += static_cast<char>('0' + uniform(0, 9));
  }
  std::mt19937_64 rng_;
};

#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
// Sanitized or unoptimised builds run a quarter as many cases.
constexpr long random_cases = 1000000;
#else
constexpr long random_cases = 4000000;
#endif

TEST(DoubleFromText, AgreesWithTheExactReferenceOnRandomTexts) {
  text_generator gen(20261212);
  long failures = 0;
  // The loop ends after 20 mismatches, so a systematic error reports a sample instead of millions
  // of failures.
  for (long n = 0; n < random_cases && failures < 20; ++n) {
    const std::string text = gen.next();
    const double got = double_from_text(text);
    const double want = reference_value(text);
    if (bits(got) != bits(want)) {
      ++failures;
      ADD_FAILURE() << '"' << text << "\" gives " << hex_bits(got) << ", the reference "
                    << hex_bits(want);
    }
  }
  // Records the case count as a property in the test's result output.
  RecordProperty("cases", std::to_string(random_cases));
}

// Overflow wraps modulo 2^32 instead of saturating. For example, "4294967297" is 2^32+1 and gives
// 1, and "2147483648" gives the lowest int32_t. Empty or sign-only text gives 0, and reading stops
// at the first non-digit.
TEST(IntegerFromText, Table) {
  const struct {
    const char* text;
    std::int32_t value;
  } rows[] = {
      {"42", 42},
      {"-7", -7},
      {"+3", 3},
      {"007", 7},
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"  12", 12},
      {"12ab", 12},
      {"2147483647", 2147483647},
      {"2147483648", std::numeric_limits<std::int32_t>::min()},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"4294967295", -1},
      {"4294967297", 1},
      {"-4294967297", -1},
      {"99999999999999999999", static_cast<std::int32_t>(1661992959u)},  // 10^20-1 mod 2^32
  };
  for (const auto& row : rows) EXPECT_EQ(integer_from_text(row.text), row.value) << row.text;
}

}  // namespace
