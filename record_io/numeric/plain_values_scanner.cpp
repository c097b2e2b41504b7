/*
 * Builds the byte-by-byte scanner from the shared loop and sends scan_plain_values to the SSE4.1
 * instance or to this one, decided by a single processor check.
 */
#include "record_io/numeric/plain_values_scanner.h"

#include "record_io/numeric/decimal_text.h"
#include "record_io/numeric/plain_values_loop.h"
#include "record_io/numeric/plain_values_scanner_sse41.h"

namespace record_io {

namespace {

// One byte at a time: the loop passes the separators itself.
struct byte_reader {
  // Moving nowhere keeps the reader promise trivially, because the loop itself steps over every
  // blank and LF.
  static const char* skip_separators(const char* p, const char*, const char*&) { return p; }
  static written_digits read_digits(const char* first, const char* last) { return read_written_digits(first, last); }
};

using scanner = values_scan_result (*)(const char*, const char*, std::span<double>);

scanner chosen_scanner() {
  return sse41_values_scanner_usable() ? scan_plain_values_sse41 : scan_plain_values_scalar;
}

}  // namespace

values_scan_result scan_plain_values_scalar(const char* first, const char* last, std::span<double> out) {
  return scan_plain_values_with<byte_reader>(first, last, out);
}

values_scan_result scan_plain_values(const char* first, const char* last, std::span<double> out) {
  // A function-local static, so the processor check runs only on the first call, and its
  // initialization is thread-safe in C++.
  static const scanner scan = chosen_scanner();
  return scan(first, last, out);
}

}  // namespace record_io
