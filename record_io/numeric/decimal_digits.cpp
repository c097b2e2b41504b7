#include "record_io/numeric/decimal_digits.h"

#include <bit>
#include <cstdint>

#include "record_io/numeric/power_of_ten_table.h"

namespace record_io {

namespace {

constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << 52) - 1;

// d[0..16] = the first 17 decimal digits of the exact value of y, 0.5 <= y < 16,
// cut off. y = significand * 2^(exponent - 52); the part below the binary point is
// at most 53 bits wide, so multiplying it by 10 never leaves 64 bits.
void first_17_digits(double y, char* d) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(y);
  const int exponent = static_cast<int>(bits >> 52) - 1023;  // -1 .. 3 here
  const std::uint64_t significand = (bits & fraction_mask) | (std::uint64_t{1} << 52);
  const int point = 52 - exponent;                             // 49 .. 53
  const std::uint64_t below = (std::uint64_t{1} << point) - 1;
  d[0] = static_cast<char>('0' + (significand >> point));
  std::uint64_t rest = significand & below;
  for (int i = 1; i < 17; ++i) {
    rest *= 10;
    d[i] = static_cast<char>('0' + (rest >> point));
    rest &= below;
  }
}

}  // namespace

decimal_digits_result decimal_digits(double x, int n, digits_mode mode) {
  decimal_digits_result out;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  out.r = 0;

  if (biased == 0x7ff) {
    const char* letters = (bits & fraction_mask) != 0 ? "NaN" : "INF";
    for (int i = 0; i < 20; ++i) out.d[i] = i < 3 ? letters[i] : ' ';
    return out;
  }
  if (biased == 0) {
    for (char& c : out.d) c = '0';
    return out;
  }

  // The estimate of the decimal exponent: 19728 / 65536 is a little below log10(2);
  // the product fits easily in 32 bits and >> rounds towards minus infinity.
  // From -308 (biased 1) to 307 (biased 2046): within the table.
  const std::int32_t k = (static_cast<std::int32_t>(biased - 1023) * 19728) >> 16;
  double y = std::bit_cast<double>(bits & ~(std::uint64_t{1} << 63));
  if (k > 0) {
    y = y / power_of_ten[k];
  } else if (k < 0) {
    y = y * power_of_ten[-k];
  }
  out.r = k + 1;
  if (y >= 10.0) {
    y = y / 10.0;
    out.r = k + 2;
  }

  first_17_digits(y, out.d);
  out.d[17] = out.d[18] = out.d[19] = '0';

  const int p = mode == digits_mode::fraction ? n + out.r : n;
  if (p < 0) return out;
  const int m = p + 1 < 17 ? p + 1 : 17;

  if (out.d[m - 1] >= '5') {
    out.d[m - 1] = '0';
    int i = m - 2;
    while (i >= 0 && out.d[i] == '9') out.d[i--] = '0';
    if (i >= 0) {
      ++out.d[i];
    } else {
      out.d[0] = '1';
      ++out.r;
    }
  }
  if (m == 17) out.d[16] = '0';
  return out;
}

}  // namespace record_io
