// The decimal digits of a double, as every printed number of the system gets them.
//
// decimal_digits(x, n, mode) -> {d, r}: d holds 20 characters, as a rule decimal
// digits, and |x| is about 0.d[0]d[1]d[2]... times 10 to the power r.
//
//   digits_mode::fraction     n digits are wanted after the decimal point
//   digits_mode::significant  n significant digits are wanted
//
// How the digits are made:
//   1. |x| is scaled into [1, 10) by one IEEE division (or multiplication) by a
//      power of ten as binary powering builds it in doubles (power_of_ten_table.h),
//      from the estimate k = ((E - 1023) * 19728) >> 16 of the decimal exponent (E
//      the biased binary exponent); a result of 10 or more is divided by 10 once more.
//   2. The first 17 digits of the exact value of the scaled double are taken,
//      cut off, not rounded; d[17..19] are '0'.
//   3. With p digits to keep (n + r in fraction mode, n in significant mode) and
//      m = min(p + 1, 17), the one digit d[m-1] decides: 5 or more rounds up (that
//      digit becomes '0', a carry runs left through the nines, and a carry past
//      d[0] makes d[0] '1' and r one larger); the digits after it are not looked at
//      and stay as they were. With p < 0 nothing is rounded.
//   4. When m = 17, d[16] becomes '0': never more than 16 significant digits.
//
// For 1 <= |x| < 10 nothing is scaled and the result is the exact value rounded half
// away from zero. Elsewhere the scaled value carries one rounding, so a double close
// to a halfway point can go the other way than its exact value; that is intended:
//
//   decimal_digits(1.5, 3, fraction)        -> "15000000000000000000", r = 1
//   decimal_digits(0.125, 2, fraction)      -> "13000000000000000000", r = 0  (0.13)
//   decimal_digits(2.675, 2, fraction)      -> "26749999999999998000", r = 1  (2.67:
//        the double lies just below 2.675, and the digits after d[3] stay)
//   decimal_digits(12.000005, 5, fraction)  -> "12000010000000000000", r = 2  (12.00001:
//        the double lies just below 12.000005, its scaled value 1.2000005 does not)
//   decimal_digits(9.96, 1, significant)    -> "10600000000000008000", r = 2  (a carry
//        past d[0])
//   decimal_digits(0.0006, 2, fraction)     -> "59999999999999991000", r = -3 (p < 0)
//   decimal_digits(0.05, 16, significant)   -> "50000000000000000000", r = -1
//   decimal_digits(-x, n, mode)             -> the same as for x: the sign never enters
//   decimal_digits(+-0.0 or a subnormal)    -> twenty '0', r = 0
//   decimal_digits(+-infinity)              -> "INF" and 17 blanks, r = 0
//   decimal_digits(NaN of either sign)      -> "NaN" and 17 blanks, r = 0
//
// It never fails and never allocates. In two binades of tiny values (binary exponents
// -877 and -681) the estimate of k can be one too high, so the scaled value lies just
// below 1 and d[0] is '0'; the result is then defined by the same steps but means
// little. No printed field shows such a value other than as zero.
#pragma once

namespace record_io {

enum class digits_mode { fraction, significant };

struct decimal_digits_result {
  char d[20];
  int r;
};

decimal_digits_result decimal_digits(double x, int n, digits_mode mode);

}  // namespace record_io
