// Fuzz target: the number conversions against the exact references of the tests.
//
// The bytes are one number text. Checked on every input:
//   - double_from_text(bytes) has the bits of reference_value(bytes) when the bytes are
//     a value list-directed input lets through (blanks, then only digits and + - . E e
//     D d, or a sign and a text starting with I, i, N or n); on any other bytes it is
//     only run, for memory faults;
//   - integer_from_text(bytes) equals the digits accumulated modulo 2^32;
//   - for the double read and for the first eight bytes taken as a double:
//     decimal_digits in both modes equals reference_digits, and edit_f of the widths
//     the program prints equals reference_f where N = value * 10^d fits 64 bits
//     (|x| < 1e13, d <= 5); other widths and digit counts are only run;
//   - the bytes as a range of plain values: the 16-byte scanner gives what the scalar
//     one gives (values to the bit, stop, reason, record start), for the whole range
//     and for the range cut short by each of the last 20 bytes, into room for every
//     value and for half of them.
// A difference aborts with the text, the value bits and both results.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "record_io/numeric/decimal_digits.h"
#include "record_io/numeric/field_editing.h"
#include "record_io/numeric/number_from_text.h"
#include "record_io/numeric/plain_values_scanner_sse41.h"
#include "tests/exact_reference_digits.h"
#include "tests/exact_reference_text.h"

namespace {

[[noreturn]] void differ(const char* what, std::string_view text, double x, const std::string& got,
                         const std::string& want) {
  std::fprintf(stderr, "==fuzz== %s differs for text \"", what);
  for (const char c : text) {
    if (c >= 32 && c < 127) {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", static_cast<unsigned char>(c));
    }
  }
  std::fprintf(stderr, "\" value %016llx\n  got  %s\n  want %s\n",
               static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(x)), got.c_str(), want.c_str());
  std::abort();
}

std::string hex_of(double x) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(x)));
  return text;
}

// What list-directed input hands to double_from_text.
bool is_double_value(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  std::size_t after_sign = i < t.size() && (t[i] == '+' || t[i] == '-') ? i + 1 : i;
  if (after_sign < t.size() && std::strchr("IiNn", t[after_sign]) != nullptr && t[after_sign] != '\0') return true;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (!((c >= '0' && c <= '9') || (c != '\0' && std::strchr("+-.EeDd", c) != nullptr))) return false;
  }
  return true;
}

std::int32_t integer_reference(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  bool minus = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) minus = t[i++] == '-';
  std::uint32_t v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) v = v * 10u + static_cast<std::uint32_t>(t[i] - '0');
  if (minus) v = 0u - v;
  return static_cast<std::int32_t>(v);
}

void check_digits(std::string_view text, double x, unsigned choice) {
  using record_io::digits_mode;
  const int fraction_n = static_cast<int>(choice % 25) - 2;  // -2 .. 22
  const int significant_n = static_cast<int>(choice / 25 % 19);  // 0 .. 18
  for (const auto& [n, mode] : {std::pair{fraction_n, digits_mode::fraction},
                                std::pair{significant_n, digits_mode::significant}}) {
    const record_io::decimal_digits_result got = record_io::decimal_digits(x, n, mode);
    const exact_reference::reference_result want = exact_reference::reference_digits(x, n, mode);
    const std::string got_d(got.d, 20);
    if (got_d != want.d || got.r != want.r) {
      differ(mode == digits_mode::fraction ? "decimal_digits (fraction)" : "decimal_digits (significant)", text,
             x, got_d + " r=" + std::to_string(got.r) + " n=" + std::to_string(n),
             want.d + " r=" + std::to_string(want.r));
    }
  }

  static constexpr struct {
    int w, d;
  } widths[] = {{12, 5}, {10, 4}, {8, 4}, {4, 2}, {5, 2}, {19, 5}, {1, 0}, {3, 1}};
  const auto f = widths[choice / 475 % 8];
  std::string got(static_cast<std::size_t>(f.w), '?');
  record_io::edit_f(got, x, f.d);
  if (std::fabs(x) < 1e13) {
    const std::string want = exact_reference::reference_f(x, f.w, f.d, exact_reference::reference_f_integer(x, f.d));
    if (got != want) {
      differ(("f" + std::to_string(f.w) + "." + std::to_string(f.d)).c_str(), text, x, got, want);
    }
  }
  // Any width and digit count, for memory faults only.
  const int w = static_cast<int>(choice % 41);
  const int d = static_cast<int>(choice / 41 % 45) - 2;
  std::string any(static_cast<std::size_t>(w), '?');
  record_io::edit_f(any, x, d);
}

void check_scanners(const std::string& text, std::size_t last, std::size_t room) {
  // Kept between calls: some forty scans per input would otherwise each take two blocks.
  static std::vector<double> a, b;
  a.assign(room, -99.0);
  b.assign(room, -99.0);
  const char* const first = text.data();
  const auto want = record_io::scan_plain_values_scalar(first, first + last, a);
  const auto got = record_io::scan_plain_values_sse41(first, first + last, b);
  const auto where = [&](const record_io::values_scan_result& r) {
    return "converted " + std::to_string(r.converted) + " stop " + std::to_string(r.stop - first) + " reason " +
           std::to_string(static_cast<int>(r.reason)) + " record start " +
           std::to_string(r.record_start ? r.record_start - first : -1) + " in " + std::to_string(last);
  };
  if (got.converted != want.converted || got.stop != want.stop || got.reason != want.reason ||
      got.record_start != want.record_start) {
    differ("scan_plain_values_sse41", text, 0.0, where(got), where(want));
  }
  for (std::size_t k = 0; k < room; ++k) {
    if (std::bit_cast<std::uint64_t>(a[k]) != std::bit_cast<std::uint64_t>(b[k])) {
      differ(("scan_plain_values_sse41 value " + std::to_string(k)).c_str(), text, b[k], hex_of(b[k]), hex_of(a[k]));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // owned: ASan sees overreads

  const double got = record_io::double_from_text(text);
  if (is_double_value(text)) {
    const double want = exact_reference::reference_value(text);
    if (std::bit_cast<std::uint64_t>(got) != std::bit_cast<std::uint64_t>(want)) {
      differ("double_from_text", text, got, hex_of(got), hex_of(want));
    }
  }

  const std::int32_t integer = record_io::integer_from_text(text);
  if (integer != integer_reference(text)) {
    differ("integer_from_text", text, got, std::to_string(integer), std::to_string(integer_reference(text)));
  }

  if (record_io::sse41_values_scanner_usable()) {
    const std::size_t room = size / 2 + 1;
    for (std::size_t cut = 0; cut <= 20 && cut <= size; ++cut) {
      check_scanners(text, size - cut, room);
      check_scanners(text, size - cut, room / 2);
    }
  }

  unsigned choice = 0;
  for (const char c : text) choice = choice * 31u + static_cast<unsigned char>(c);
  check_digits(text, got, choice);
  if (size >= 8) {
    double raw;
    std::memcpy(&raw, data, sizeof raw);
    check_digits(text, raw, choice / 7);
  }
  return 0;
}
