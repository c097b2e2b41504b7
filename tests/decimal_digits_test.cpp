// decimal_digits and F editing against references built from exact integer arithmetic.
//
// The scaled value y is made here by the same double operations (they are part of the
// definition), but its 17 digits, the rounding and the F layout are derived again:
//   - the digits as floor(y * 10^16), from y's significand in 128-bit integers;
//   - the rounding as integer arithmetic on that number, not digit by digit;
//   - for 1 <= |x| < 10 the digits as the exact value rounded half away from zero;
//   - the F field from the rounded value as one integer N = value * 10^d.
// Randomised cases cover the whole exponent range, both signs, infinities, NaNs,
// subnormals, exact ties and doubles next to decimal halfway points. A failure prints
// the bits.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "record_io/numeric/decimal_digits.h"
#include "record_io/numeric/field_editing.h"
#include "tests/exact_reference_digits.h"

using namespace record_io;
using namespace exact_reference;

namespace {

#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr long default_cases = 500'000;  // sanitizer and debug builds run far slower
#else
constexpr long default_cases = 2'000'000;
#endif

// RGM_DIGITS_CASES overrides the number of random doubles of each kind.
long case_count() {
  const char* text = std::getenv("RGM_DIGITS_CASES");
  return text != nullptr && std::atol(text) > 0 ? std::atol(text) : default_cases;
}

std::string hex(double x) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(bits_of(x)));
  return text;
}

std::string with_r(std::string digits, int r) { return digits.append(" r=").append(std::to_string(r)); }

class checker {
 public:
  void digits(double x, int n, digits_mode mode) {
    ++count_;
    const decimal_digits_result got = decimal_digits(x, n, mode);
    const reference_result want = reference_digits(x, n, mode);
    const std::string got_d(got.d, 20);
    if (got_d == want.d && got.r == want.r) return;
    fail("decimal_digits", x, n, mode, with_r(got_d, got.r),
         with_r(want.d, want.r));
  }

  // 1 <= |x| < 10: also the exact value rounded half away from zero.
  void exact(double x, int n, digits_mode mode) {
    const int p = mode == digits_mode::fraction ? n + 1 : n;
    if (p < 1) return;
    const int kept = p < 16 ? p : 16;
    ++count_;
    const decimal_digits_result got = decimal_digits(x, n, mode);
    const reference_result want = exact_rounding(x, kept);
    const std::string got_d(got.d, static_cast<std::size_t>(kept));
    if (got_d == want.d && got.r == want.r) return;
    fail("exact rounding", x, n, mode, with_r(got_d, got.r),
         with_r(want.d, want.r));
  }

  // |x| < 1e13 and d <= 5, so that N fits 64 bits.
  void f_field(double x, int w, int d) {
    ++count_;
    std::string got(static_cast<std::size_t>(w), '?');
    edit_f(got, x, d);
    const std::string want = reference_f(x, w, d, reference_f_integer(x, d));
    if (got == want) return;
    fail(std::string("f").append(std::to_string(w)).append(".").append(std::to_string(d)), x, d, digits_mode::fraction, got, want);
  }

  long count() const { return count_; }

 private:
  void fail(const std::string& what, double x, int n, digits_mode mode, const std::string& got,
            const std::string& want) {
    if (++failures_ > 20) return;
    ADD_FAILURE() << what << " of " << hex(x) << " (" << x << "), n=" << n
                  << (mode == digits_mode::fraction ? " fraction" : " significant") << "\n  got  " << got
                  << "\n  want " << want;
  }
  long count_ = 0;
  int failures_ = 0;
};

double random_double(std::mt19937_64& rng) { return std::bit_cast<double>(rng()); }

}  // namespace

TEST(DecimalDigits, WorkedExamples) {
  struct row {
    double x;
    int n;
    digits_mode mode;
    const char* d;
    int r;
  } rows[] = {
      {1.5, 3, digits_mode::fraction, "15000000000000000000", 1},
      {0.125, 2, digits_mode::fraction, "13000000000000000000", 0},
      {2.675, 2, digits_mode::fraction, "26749999999999998000", 1},
      {12.000005, 5, digits_mode::fraction, "12000010000000000000", 2},
      {0.05, 16, digits_mode::significant, "50000000000000000000", -1},
      {9.96, 1, digits_mode::significant, "10600000000000008000", 2},
      {-9.96, 1, digits_mode::significant, "10600000000000008000", 2},
      {0.0, 5, digits_mode::fraction, "00000000000000000000", 0},
      {-5e-324, 5, digits_mode::fraction, "00000000000000000000", 0},
      {-INFINITY, 5, digits_mode::fraction, "INF                 ", 0},
      {std::bit_cast<double>(std::uint64_t{0xFFF8000000000000}), 5, digits_mode::fraction,
       "NaN                 ", 0},
      {0.0006, 2, digits_mode::fraction, "59999999999999991000", -3},  // p < 0: nothing rounded
  };
  for (const row& r : rows) {
    const decimal_digits_result got = decimal_digits(r.x, r.n, r.mode);
    EXPECT_EQ(std::string(got.d, 20), r.d) << hex(r.x);
    EXPECT_EQ(got.r, r.r) << hex(r.x);
  }
}

// Every binade lands in [1, 10) after scaling, except the two where the estimate of k
// can be one too high; there the scaled value is still at least 0.5.
TEST(DecimalDigits, ScalingOfEveryBinade) {
  for (int biased = 1; biased <= 2046; ++biased) {
    for (std::uint64_t fraction : {std::uint64_t{0}, std::uint64_t{1}, (std::uint64_t{1} << 52) - 1,
                                   std::uint64_t{0x8000000000000}}) {
      const double x = std::bit_cast<double>(static_cast<std::uint64_t>(biased) << 52 | fraction);
      const double y = scale(x).y;
      if (biased - 1023 == -877 || biased - 1023 == -681) {
        EXPECT_GE(y, 0.5) << hex(x);
      } else {
        EXPECT_TRUE(y >= 1.0 && y < 10.0) << hex(x) << " scales to " << y;
      }
    }
  }
}

TEST(DecimalDigits, RandomisedAgainstExactReference) {
  const long cases = case_count();
  std::mt19937_64 rng(20261212);
  checker check;
  std::uniform_int_distribution<int> fraction_n(-2, 22), significant_n(0, 18);

  // Any bit pattern: every exponent, both signs, subnormals, infinities and NaNs.
  for (long i = 0; i < cases; ++i) {
    const double x = random_double(rng);
    check.digits(x, fraction_n(rng), digits_mode::fraction);
    check.digits(x, significant_n(rng), digits_mode::significant);
  }

  // 1 <= |x| < 10, against the exact value as well.
  for (long i = 0; i < cases / 4; ++i) {
    const std::uint64_t biased = 1023 + rng() % 4;
    const double x = std::bit_cast<double>((rng() & 0x800FFFFFFFFFFFFF) | biased << 52);
    if (std::fabs(x) >= 10.0) continue;
    const int n = fraction_n(rng), s = significant_n(rng);
    check.digits(x, n, digits_mode::fraction);
    check.exact(x, n, digits_mode::fraction);
    check.digits(x, s, digits_mode::significant);
    check.exact(x, s, digits_mode::significant);
  }

  // Doubles next to decimal halfway points 0.<L digits>5 * 10^e over the whole range,
  // with the rounding decided at the 5.
  std::uniform_int_distribution<int> length(1, 16), exponent(-305, 305), digit(0, 9);
  for (long i = 0; i < cases / 4; ++i) {
    const int l = length(rng), e = exponent(rng);
    std::string text = "0.";
    text += static_cast<char>('1' + digit(rng) % 9);
    for (int j = 1; j < l; ++j) text += static_cast<char>('0' + digit(rng));
    text += "5e" + std::to_string(e);
    double x = std::strtod(text.c_str(), nullptr);
    if (rng() & 1) x = -x;
    for (double near : {x, std::nextafter(x, 0.0), std::nextafter(x, 2 * x)}) {
      check.digits(near, l, digits_mode::significant);
      check.digits(near, l - e, digits_mode::fraction);
    }
  }

  // Exact binary ties: odd a / 2^j ends in the digit 5 at the j-th decimal.
  for (long i = 0; i < cases / 8; ++i) {
    const int j = 1 + static_cast<int>(rng() % 30);
    const double a = static_cast<double>((rng() % (std::uint64_t{1} << 22)) | 1);
    const double x = std::ldexp(rng() & 1 ? -a : a, -j);
    check.digits(x, j - 1, digits_mode::fraction);
    if (std::fabs(x) >= 1.0 && std::fabs(x) < 10.0) check.exact(x, j - 1, digits_mode::fraction);
  }

  // F fields of the system's widths, over the magnitudes they show.
  struct f_width {
    int w, d;
  } widths[] = {{12, 5}, {10, 4}, {8, 4}, {4, 2}, {5, 2}, {19, 5}};
  std::uniform_real_distribution<double> magnitude(-8.0, 13.0);
  for (long i = 0; i < cases / 2; ++i) {
    double x = std::pow(10.0, magnitude(rng));
    if (rng() & 1) x = -x;
    const f_width f = widths[rng() % 6];
    check.f_field(x, f.w, f.d);
  }
  for (long i = 0; i < cases / 8; ++i) {  // halfway points of the F digits
    const f_width f = widths[rng() % 6];
    const double odd = static_cast<double>(static_cast<std::int64_t>(rng() % 20000001) - 10000000) * 2 + 1;
    const double tie = odd / 2.0 / std::pow(10.0, f.d);
    for (double near : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 2 * tie)}) check.f_field(near, f.w, f.d);
  }

  std::printf("[ cases    ] %ld checks of decimal_digits and F fields (%ld random doubles per kind)\n",
              check.count(), cases);
  RecordProperty("checks", std::to_string(check.count()));
}
