// The 16-byte scanner against the scalar one, which is the reference: the same values
// to the bit, the same stop, reason and record start, wherever the range ends.
#include "record_io/numeric/plain_values_scanner_sse41.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/exact_reference_text.h"

namespace {

using record_io::values_scan_result;

// Both scanners over [first, last) into `room` values; the first difference fails.
void expect_same_scan(const std::string& text, std::size_t last, std::size_t room) {
  std::vector<double> a(room, -99.0), b(room, -99.0);
  const char* const first = text.data();
  const values_scan_result want = record_io::scan_plain_values_scalar(first, first + last, a);
  const values_scan_result got = record_io::scan_plain_values_sse41(first, first + last, b);
  const std::string shown = text.substr(0, last);
  ASSERT_EQ(got.converted, want.converted) << '"' << shown << '"';
  ASSERT_EQ(got.stop, want.stop) << '"' << shown << '"';
  ASSERT_EQ(got.record_start, want.record_start) << '"' << shown << '"';
  ASSERT_EQ(got.reason, want.reason) << '"' << shown << '"';
  for (std::size_t k = 0; k < room; ++k) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(b[k]), std::bit_cast<std::uint64_t>(a[k]))
        << "value " << k << " of \"" << shown << '"';
  }
}

// Random text of `values` values three ways: whole with room for every value, whole with
// room for fewer, and cut at a random byte. uniform(lo, hi) draws an int in [lo, hi].
template <class Uniform>
void expect_same_scan_whole_short_and_cut(const std::string& text, int values, Uniform& uniform) {
  const std::size_t room = static_cast<std::size_t>(values);
  expect_same_scan(text, text.size(), room);
  expect_same_scan(text, text.size(), static_cast<std::size_t>(uniform(0, values)));
  expect_same_scan(text, static_cast<std::size_t>(uniform(0, static_cast<int>(text.size()))), room);
}

class sse41_scanner : public testing::Test {
 protected:
  void SetUp() override {
    if (!record_io::sse41_values_scanner_usable()) GTEST_SKIP() << "no SSE4.1 here";
  }
};

// Each field in every position before the end of the range and after its start, so
// that the 16 bytes a load takes end inside, at and after every byte of it.
TEST_F(sse41_scanner, every_form_at_every_distance_from_the_range_end) {
  const char* const fields[] = {
      " 1.23456E-03",  "-1.23456E-03",         " 0.12345678901E+01", "-0.12345678901E+01",
      "-.8E-03",       "  1.234567E-03",       "0.12345678",        "1.5D+2",
      "1.5d-2",        "1.5e+123",             "1.5E1",             "+.5",
      "5.",            "-7",                   "12345678901234.5",   "123456789012345.6",
      "0.123456789012345", "0.1234567890123456789", "1234567890123456789012",
      ".000000000000001", "1.5-3",             "1.5+300",           "1e-400",
      "1.5\r\n",       "\t1.5",                "1.5\t",             "1.5\r2",
      "2*1.5",         "1.5,",                 "1.5/",              "x",
      "1.5\0"
      "2",             "-",                    "1.",                ".",
      "1.5E",          "1.5E+",                "99999999999999999999.9",
  };
  for (const char* field : fields) {
    for (int lead = 0; lead < 18; ++lead) {
      // The field after `lead` bytes of values and separators, twice, then a tail.
      std::string text(static_cast<std::size_t>(lead % 3), ' ');
      for (int k = 0; k < lead / 3; ++k) text += k % 2 ? "7\n" : "1 ";
      text += field;
      text += lead % 2 ? "\n" : " ";
      text += field;
      text += "\r\n 0.25 \n";
      for (std::size_t last = 0; last <= text.size(); ++last) {
        expect_same_scan(text, last, 40);
        expect_same_scan(text, last, static_cast<std::size_t>(lead / 3 + 1));
      }
    }
  }
}

// Random values of every kind between random separators, TABs and lone CRs among them;
// scanned whole, into too little room and cut at a random byte.
TEST_F(sse41_scanner, random_texts_scan_alike) {
  std::mt19937_64 rng(20);
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const char* const separators[] = {" ", "  ", "\n", "\r\n", " \n", "\n\n", " \r\n  ", "             ",
                                    "\t", "\r", "\n                  "};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int values = uniform(1, 60);
    for (int k = 0; k < values; ++k) {
      if (uniform(0, 2) != 0) text += "-+"[uniform(0, 1)];
      const int integer = uniform(0, 8) == 0 ? uniform(0, 22) : uniform(0, 2);
      for (int d = 0; d < integer; ++d) text += static_cast<char>('0' + uniform(0, 9));
      if (uniform(0, 6) != 0) {
        text += '.';
        const int fraction = uniform(0, 6) == 0 ? uniform(0, 22) : uniform(0, 12);
        for (int d = 0; d < fraction; ++d) text += static_cast<char>('0' + uniform(0, 9));
      }
      if (uniform(0, 3) != 0) {
        const int letter = uniform(0, 5);
        if (letter < 4) text += "EeDd"[letter];
        if (letter >= 4 || uniform(0, 2) != 0) text += "+-"[uniform(0, 1)];
        const int digits = uniform(0, 3);
        for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + uniform(0, 9));
      }
      if (uniform(0, 200) == 0) text += "x,/*"[uniform(0, 3)];
      text += separators[uniform(0, uniform(0, 30) == 0 ? 10 : 7)];
    }
    expect_same_scan_whole_short_and_cut(text, values, uniform);
  }
}

// The 16-byte scanner trusts the shape of the digits (integer digits, point, fraction
// digits) that the last values had while the bytes show it; runs of one shape, then
// another, among shapes that the non-digit map alone does not tell apart (a point or an
// exponent letter at the same place, one digit more, no point at all) or that it cannot
// take (16 bytes of digits and point). '#' is a random digit.
TEST_F(sse41_scanner, runs_of_one_shape_then_another_scan_alike) {
  const std::vector<std::vector<const char*>> shape_sets = {
      {"#.###", "#E###", "#e-##"},
      {"#.######E-##", ".######E-##", "-.######E+##"},
      {"-#.#####E-03", "#.#####E+03", "+#.#####E+3"},
      {"#.##########", "#.###########", "#.#########"},
      {"###############.#", "#.#", "#.##############"},
      {"#.#D+#", "#.#d-###", "#.#D##"},
      {"#.#", "#.", "#"},
      {"###", "#.#", "##."},
      {"0.########", "0.########E+###", "0.##########E-1"},
  };
  const char* const separators[] = {" ", " ", " ", "\n", "  ", "   ", "\r\n", "\n   ", "\t"};
  std::mt19937_64 rng(21);
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (const auto& shapes : shape_sets) {
    for (int round = 0; round < 150; ++round) {
      std::string text;
      int values = 0;
      while (values < 40) {
        const char* shape = shapes[static_cast<std::size_t>(uniform(0, static_cast<int>(shapes.size()) - 1))];
        for (int run = uniform(1, 8); run > 0; --run, ++values) {
          for (const char* c = shape; *c; ++c) text += *c == '#' ? static_cast<char>('0' + uniform(0, 9)) : *c;
          text += separators[uniform(0, uniform(0, 20) == 0 ? 8 : 7)];
        }
      }
      expect_same_scan_whole_short_and_cut(text, values, uniform);
    }
  }
}

// Grid text as the writers lay it out, converted to the exact reference's bits.
TEST_F(sse41_scanner, grid_forms_convert_to_the_exact_reference) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> density(-1.0, 1.0);
  const char* const formats[] = {" %12.5E", "  %.6E", " %.8f", " %17.11E", " %.3E"};
  for (const char* format : formats) {
    std::string text;
    std::vector<std::string> fields;
    for (int k = 0; k < 3000; ++k) {
      char field[40];
      std::snprintf(field, sizeof field, format, density(rng) * std::pow(10.0, -(k % 7)));
      fields.emplace_back(field + std::string_view(field).find_first_not_of(' '));
      text += field;
      if (k % 5 == 4) text += k % 10 == 9 ? "\r\n" : "\n";
    }
    text += '\n';
    std::vector<double> out(fields.size());
    const values_scan_result r = record_io::scan_plain_values_sse41(text.data(), text.data() + text.size(), out);
    ASSERT_EQ(r.converted, fields.size()) << format;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      const double want = exact_reference::reference_value(fields[k]);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(out[k]), std::bit_cast<std::uint64_t>(want)) << fields[k];
    }
  }
}

}  // namespace
