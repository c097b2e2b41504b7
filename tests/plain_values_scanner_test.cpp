/*
 * Tests scan_plain_values, which converts blank-separated plain decimal values from a byte range
 * into a span of doubles and reports how many it converted, where and why it stopped (room filled,
 * range ended, or an irregular form), and a record start. A table of fixed texts checks these
 * results, including forms the scanner declines and leaves untouched, NUL bytes among them. A
 * randomized test builds texts from random_plain_value and the separators, scans each in two
 * ranges split at a random byte, and checks every value bit for bit against double_from_text.
 */
#include "record_io/numeric/plain_values_scanner.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "record_io/numeric/number_from_text.h"

namespace {

using namespace std::string_view_literals;
using record_io::values_scan_stop;
using record_io::scan_plain_values;

// Gives the reason a readable name for the failure message; "?" covers a value outside the three
// enumerators.
const char* reason_name(values_scan_stop s) {
  switch (s) {
    case values_scan_stop::filled: return "filled";
    case values_scan_stop::end_of_range: return "end_of_range";
    case values_scan_stop::irregular: return "irregular";
  }
  return "?";
}

TEST(ScanPlainValues, WhereAndWhyItStops) {
  constexpr long none = -1;
  const struct {
    std::string_view text;
    std::size_t room;
    std::size_t converted;
    values_scan_stop reason;
    long stop;          // offset in text
    long record_start;  // offset, or none
  } rows[] = {
      {"1.5 -2E-3\n 7\n", 3, 3, values_scan_stop::filled, 12, 10},
      {"1.5 -2E-3\n 7\n", 4, 3, values_scan_stop::end_of_range, 13, 13},
      {"1.5 -2E-3\r\n 7\r\n", 4, 3, values_scan_stop::end_of_range, 15, 15},
      {"1.5 2.2", 4, 1, values_scan_stop::end_of_range, 4, none},
      {"1.5 2.2\r", 4, 1, values_scan_stop::end_of_range, 4, none},
      {"1.5 \r", 4, 1, values_scan_stop::end_of_range, 4, none},
      {"1.5 -", 4, 1, values_scan_stop::end_of_range, 4, none},
      {"", 2, 0, values_scan_stop::end_of_range, 0, none},
      {"1 2", 0, 0, values_scan_stop::filled, 0, none},
      {"\n\n  \n", 1, 0, values_scan_stop::end_of_range, 5, 5},
      // Everything rare is left where it starts.
      {"1.5 2*0.0\n", 4, 1, values_scan_stop::irregular, 4, none},
      {"1.5 2*\n", 4, 1, values_scan_stop::irregular, 4, none},
      {"1.5\n1.0/\n", 4, 1, values_scan_stop::irregular, 4, 4},
      {"1.5 /\n", 4, 1, values_scan_stop::irregular, 4, none},
      {"1.5,2.5\n", 4, 0, values_scan_stop::irregular, 0, none},
      {"1.5 ,2.5\n", 4, 1, values_scan_stop::irregular, 4, none},
      {"1.5 'a'\n", 4, 1, values_scan_stop::irregular, 4, none},
      {"1.5\t2.5\n", 4, 0, values_scan_stop::irregular, 0, none},
      {"1.5 \t2.5\n", 4, 1, values_scan_stop::irregular, 4, none},
      {"1.5\r2.5\n", 4, 0, values_scan_stop::irregular, 0, none},
      {"1.5 \r 2.5\n", 4, 1, values_scan_stop::irregular, 4, none},
      {"1.5 Inf 2\n", 4, 1, values_scan_stop::irregular, 4, none},
      {"1.5 -NaN\n", 4, 1, values_scan_stop::irregular, 4, none},
      {"1.5 E5\n", 4, 1, values_scan_stop::irregular, 4, none},
      {"1.5 1e5e5\n", 4, 1, values_scan_stop::irregular, 4, none},
      {"1.5 x\n", 4, 1, values_scan_stop::irregular, 4, none},
      {"1.5 +\n", 4, 1, values_scan_stop::irregular, 4, none},
      // A NUL byte ends no value and separates none: it is a byte like "x".
      {"1.5 4.32\0" "002E-01\n"sv, 4, 1, values_scan_stop::irregular, 4, none},
      {"1.5 \0" "garbage\n"sv, 4, 1, values_scan_stop::irregular, 4, none},
      {"1.5\0" "\n"sv, 4, 0, values_scan_stop::irregular, 0, none},
      {"1.5 -\0" "1\n"sv, 4, 1, values_scan_stop::irregular, 4, none},
  };
  // Row one traced: "1.5 -2E-3\n 7\n" with room 3 fills after "7", so it stops at offset 12 with
  // record start 10, the byte after the first LF; with room 4 the range ends at 13, and the record
  // start is also 13, after the last LF.
  for (const auto& row : rows) {
    const std::string text(row.text);
    std::vector<double> out(row.room, -99.0);
    const auto r = scan_plain_values(text.data(), text.data() + text.size(), out);
    // A null record start becomes none (-1), so it compares with the table's offsets.
    const long record_start = r.record_start ? r.record_start - text.data() : none;
    EXPECT_EQ(r.converted, row.converted) << '"' << text << '"';
    EXPECT_EQ(r.reason, row.reason) << '"' << text << "\" stopped " << reason_name(r.reason);
    EXPECT_EQ(r.stop - text.data(), row.stop) << '"' << text << '"';
    EXPECT_EQ(record_start, row.record_start) << '"' << text << '"';
    // Slots past the converted count must keep their -99.0 fill: no partial or declined value is
    // written, e.g. for "1.5 -" only out[0] changes.
    for (std::size_t k = r.converted; k < out.size(); ++k) EXPECT_EQ(out[k], -99.0) << text;
  }
}

// Plain values of every kind that the scanner meets, with the separators it accepts.
std::string random_plain_value(std::mt19937_64& rng) {
  // Draws an int in [lo, hi], both ends included.
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::string s;
  const int sign = uniform(0, 4);
  if (sign == 1) s += '-';
  if (sign == 2) s += '+';
  // Usually 0 to 3 integer digits; one time in five up to 25, for long digit strings.
  const int integer_digits = uniform(0, 4) == 0 ? uniform(0, 25) : uniform(0, 3);
  for (int k = 0; k < integer_digits; ++k) s += static_cast<char>('0' + uniform(0, 9));
  if (uniform(0, 5) > 0) {
    s += '.';
    const int fraction_digits = uniform(0, 4) == 0 ? uniform(0, 30) : uniform(0, 9);
    for (int k = 0; k < fraction_digits; ++k) s += static_cast<char>('0' + uniform(0, 9));
    // One fraction in four gets 1 to 8 extra trailing zeros.
    if (uniform(0, 3) == 0) s.append(static_cast<std::size_t>(uniform(1, 8)), '0');
  }
  // A value with no digit at all ("", "-", "+.", ".") gets a 7, so every draw is a number.
  if (integer_digits == 0 && s.find_first_of("0123456789") == std::string::npos) s += '7';
  // Form 0 has no exponent; 1 to 4 add a letter from "EeDd" and an optional sign; 5 adds only '-',
  // giving values such as "1.5-3".
  const int form = uniform(0, 5);
  if (form > 0) {
    if (form < 5) s += "EeDd"[uniform(0, 3)];
    const int exponent_sign = uniform(0, 2);
    if (form == 5 || exponent_sign == 1) s += '-';
    else if (exponent_sign == 2) s += '+';
    const int size = uniform(0, 9);
    // One exponent in ten reaches 400 and one in ten reaches 2000000000, the rest stay at most 30.
    const int x = size == 0 ? uniform(0, 400) : size == 1 ? uniform(0, 2000000000) : uniform(0, 30);
    // One exponent in seven gets two leading zeros.
    if (uniform(0, 6) == 0) s += "00";
    s += std::to_string(x);
  }
  return s;
}

// The index drawn below runs over all seven entries; TAB and lone CR are absent because the table
// shows them stopping a scan as irregular.
const char* const separators[] = {" ", "  ", "\n", "\r\n", " \n", "\n\n", " \r\n  "};

TEST(ScanPlainValues, ConvertsLikeDoubleFromTextAndResumesAnywhere) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 1000; ++round) {
    std::vector<std::string> values;
    std::string text;
    for (int k = 0; k < 200; ++k) {
      values.push_back(random_plain_value(rng));
      text += values.back();
      text += separators[std::uniform_int_distribution<int>(0, 6)(rng)];
    }
    std::vector<double> out(values.size());
    // Scanning the text in two ranges, the first cut anywhere, gives the whole.
    const std::size_t cut = std::uniform_int_distribution<std::size_t>(0, text.size())(rng);
    const char* const first = text.data();
    // If the cut falls inside a value, the first scan must stop before that value with
    // end_of_range, so the second scan starts again from r.stop.
    auto r = scan_plain_values(first, first + cut, out);
    std::size_t done = r.converted;
    if (r.reason != values_scan_stop::filled) {
      ASSERT_EQ(r.reason, values_scan_stop::end_of_range) << text.substr(0, cut);
      // The second range continues into the slots left after the first scan's values.
      r = scan_plain_values(r.stop, first + text.size(), std::span(out).subspan(done));
      done += r.converted;
    }
    ASSERT_EQ(done, values.size()) << text;
    // Room equals the value count, so the whole text must end by filling it.
    ASSERT_EQ(r.reason, values_scan_stop::filled);
    for (std::size_t k = 0; k < values.size(); ++k) {
      // Comparing bit patterns tells -0.0 from 0.0, which == would not.
      const double want = record_io::double_from_text(values[k]);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(out[k]), std::bit_cast<std::uint64_t>(want))
          << '"' << values[k] << "\" scanned as " << out[k] << ", double_from_text gives " << want;
    }
  }
}

}  // namespace
