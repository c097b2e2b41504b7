// The plain-values scanner 16 bytes at a time, with SSE4.1: the same result as
// scan_plain_values_scalar (plain_values_scanner.h) for every input, the value bits,
// the stop and the record start alike.
//
// Where 16 bytes lie ahead, one load shows the blanks and LFs before a value, and one
// load shows a value's integer digits, its point and its fraction digits; the digits
// (at most 15) become their integer in a few vector steps, not one by one. The
// exponent, every stop and everything else (a value without 16 bytes ahead of it, 16
// or more digits and point) go the scalar way, byte by byte.
//   " 1.23456E-03\n"           -> one load skips " ", one reads "1.23456", then "E-03"
//   "-0.12345678901E+01 "      -> the sign, then "0.12345678901" from one load
//   "0.1234567890123456789 "   -> no end of the digits within 16 bytes: byte by byte
//
// sse41_values_scanner_usable(): true when this is an x86-64 build and the processor
// running it has SSE4.1; scan_plain_values_sse41 may be called only then.
#pragma once

#include <span>

#include "record_io/numeric/plain_values_scanner.h"

namespace record_io {

bool sse41_values_scanner_usable();

values_scan_result scan_plain_values_sse41(const char* first, const char* last, std::span<double> out);

}  // namespace record_io
