// List-directed READ statements on real files, run in a child process so that a
// failing statement shows its report and exit status.
#include "record_io/list_directed_input.h"

#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "record_io/numeric/number_from_text.h"
#include "record_io/record_values.h"
#include "record_io/units.h"
#include "test_support.h"

using namespace record_io;
using test_support::run_guarded;
using test_support::temp_dir;
using test_support::write_file;

using test_support::eof_report_10;
using test_support::illegal_report_10;

namespace {


std::string show(double d) {
  char text[40];
  if (d != d) {
    std::snprintf(text, sizeof text, "nan:%016" PRIx64, std::bit_cast<std::uint64_t>(d));
  } else {
    std::snprintf(text, sizeof text, "%.17g", d);
  }
  return text;
}

// Storage for the items of one statement, starting as 99, -9.5 and "------------" so
// that an item left unchanged shows.
struct statement_items {
  std::vector<std::int32_t> integers;
  std::vector<double> reals;
  std::vector<std::string> texts;
  std::vector<input_item> items;
  std::vector<char> order;  // 'i', 'd', 'c' per element, for printing

  // Item codes, blank-separated: i (integer), d (double), c (12 characters),
  // In and Dn (arrays of n).
  explicit statement_items(const std::string& codes) {
    std::vector<std::pair<char, std::size_t>> plan;
    for (std::size_t k = 0; k < codes.size(); ++k) {
      const char code = codes[k];
      if (code == ' ') continue;
      std::size_t n = 0;
      while (k + 1 < codes.size() && codes[k + 1] >= '0' && codes[k + 1] <= '9') {
        n = n * 10 + static_cast<std::size_t>(codes[++k] - '0');
      }
      plan.emplace_back(code, n);
    }
    // Reserve first: items point into these vectors.
    integers.reserve(codes.size() * 1000);
    reals.reserve(codes.size() * 100000);
    texts.reserve(codes.size());
    for (auto [code, n] : plan) {
      switch (code) {
        case 'i':
          integers.push_back(99);
          items.emplace_back(&integers.back());
          order.push_back('i');
          break;
        case 'I':
          integers.insert(integers.end(), n, 99);
          items.emplace_back(std::span<std::int32_t>(&integers[integers.size() - n], n));
          order.insert(order.end(), n, 'i');
          break;
        case 'd':
          reals.push_back(-9.5);
          items.emplace_back(&reals.back());
          order.push_back('d');
          break;
        case 'D':
          reals.insert(reals.end(), n, -9.5);
          items.emplace_back(std::span<double>(&reals[reals.size() - n], n));
          order.insert(order.end(), n, 'd');
          break;
        case 'c':
          texts.emplace_back(12, '-');
          items.emplace_back(std::span<char>(texts.back().data(), 12));
          order.push_back('c');
          break;
      }
    }
  }

  std::string shown() const {
    std::string s;
    std::size_t i = 0, d = 0, c = 0;
    for (char kind : order) {
      if (!s.empty()) s += ' ';
      if (kind == 'i') s += std::to_string(integers[i++]);
      if (kind == 'd') s += show(reals[d++]);
      if (kind == 'c') s += '[' + texts[c++] + ']';
    }
    return s;
  }
};

// Runs the statements (item codes separated by ';') on a file holding `content`;
// standard output gets each statement's items, statements separated by '|'.
test_support::run_result run_reads(const std::string& content, const std::string& script,
                                   const run_settings& settings = {}) {
  temp_dir dir;
  write_file(dir.file("in.txt"), content);
  return run_guarded([&] {
    open_unit(10, dir.file("in.txt"), settings);
    std::size_t from = 0;
    bool first = true;
    for (;;) {
      const std::size_t end = script.find(';', from);
      statement_items s(script.substr(from, end == std::string::npos ? std::string::npos : end - from));
      read_list_directed(10, s.items);
      std::printf("%s%s", first ? "" : "|", s.shown().c_str());
      std::fflush(stdout);
      first = false;
      if (end == std::string::npos) break;
      from = end + 1;
    }
    close_unit(10);
  }, settings);
}

struct read_case {
  const char* content;
  const char* script;
  const char* out;
  const std::string* err = nullptr;  // nullptr: the run goes on
};

void check(const read_case& c, const run_settings& settings = {}) {
  const auto r = run_reads(c.content, c.script, settings);
  const std::string where = std::string("content \"") + c.content + "\", items " + c.script;
  EXPECT_EQ(r.out, c.out) << where;
  EXPECT_EQ(r.err, c.err ? *c.err : "") << where;
  EXPECT_EQ(r.exit_code, c.err ? 255 : 0) << where;
}

// Checks the cases with another tab width in force.
void check_with_tab_width(std::span<const read_case> cases, int width) {
  for (const auto& c : cases) check(c, {.tab_width = width});
}

TEST(ReadListDirected, ValuesRecordsAndSeparators) {
  const read_case cases[] = {
      {"8  1\n9\n", "i;i", "8|9"},  // the rest of a record is never read
      {"5 1.0 -2.5 3\n", "i D3", "5 1 -2.5 3"},
      {"5\n\n 1.0\n   \n2.0 3.0\n7\n", "i D3;i", "5 1 2 3|7"},
      {"1\t2\n", "ii", "1 2"},
      {"1\r\n\r\n2\r\n", "i;i", "1|2"},
      {"1 , 2\n", "ii", "1 2"},
      {"1,\n2\n", "ii", "1 2"},
      {"1 ,\n , 2\n", "iii", "1 99 2"},
      {"1,,3\n", "iii", "1 99 3"},
      // A comma after values read straight from the file separates.
      {"\n2.5 ,3.5\n", "D2", "2.5 3.5"},
      {"1.5,,\n2.5 ,3.5\n", "D4", "1.5 -9.5 2.5 3.5"},
      {"1.5,\n,2.5\n", "D3", "1.5 -9.5 2.5"},
      {"1, ,3\n", "iii", "1 99 3"},
      {",5\n", "ii", "99 5"},
      {",,\n", "ii", "99 99"},
      {"1 2\n/\n3\n", "iii;i", "1 2 99|3"},
      {"1 2/ 3\n4\n", "iii;i", "1 2 99|4"},
      {"1 2 /3\n", "iii", "1 2 99"},
      {"/\n5\n", "i;i", "99|5"},
      {"1 2 3\n", "", ""},  // no items: the record is still taken
      {"4294967297 -2147483649\n", "ii", "1 2147483647"},
      {"+7 -0 +\n", "iii", "7 0 0"},
      {"1 0.5 .5 5E-1 5d-1 +0.50E+00 0.5000000000000000000000001 5.\n", "D8",
       "1 0.5 0.5 0.5 0.5 0.5 0.5 5"},
      {"1.5.3 -0 Inf -infinity 1E400 1E-400 1.5-3 E5\n", "D8",
       "1.5 -0 inf -inf inf 0 0.0015 0"},
      {"NaN -nan\n", "D2", "nan:7fff0000ffffffff nan:ffff0000ffffffff"},
  };
  for (const auto& c : cases) check(c);
}

TEST(ReadListDirected, RepeatCounts) {
  const read_case cases[] = {
      {"2*7 4\n", "iii", "7 7 4"},
      {"2* 4\n", "iii", "99 99 4"},
      {"2*,4\n", "iii", "99 99 4"},
      {"3*\n", "iii", "99 99 99"},
      {"2*7\n4\n", "iii", "7 7 4"},           // a value before the record end
      {"3*7\n", "i I2", "7 7 7"},             // across items
      {"5*7\n8\n", "ii;i", "7 7|8"},          // not beyond the statement
      {"3*1.5/\n", "D5", "1.5 1.5 1.5 -9.5 -9.5"},
      {"2*1.5 2.5\n", "d D2", "1.5 1.5 2.5"},
      {"2*'a b' x\n", "ccc", "[a b         ] [a b         ] [x           ]"},
      {"2*ab\n", "cc", "[ab          ] [ab          ]"},
      {"0*5\n", "c", "[0*5         ]"},       // no repeat: the text is the value
      {"x*5\n", "c", "[x*5         ]"},
      {"2*3*4\n", "cc", "[3*4         ] [3*4         ]"},
  };
  for (const auto& c : cases) check(c);
}

TEST(ReadListDirected, CharacterValues) {
  const read_case cases[] = {
      {" PRIMCOORD  1\n", "c", "[PRIMCOORD   ]"},
      {"abcdefghijklmnopq\n", "c", "[abcdefghijkl]"},
      {"\n\n  word\n", "c", "[word        ]"},
      {"/ x\n", "c", "[------------]"},
      {", x\n", "c", "[------------]"},
      {"a!$&b\n", "c", "[a!$&b       ]"},  // no other character stops a value
      {"ab/cd\n", "cc", "[ab          ] [------------]"},
      {"'it''s' 'a\nb'\n", "cc", "[it's        ] [ab          ]"},
      {"\"say \"\"hi\"\"\"\n", "c", "[say \"hi\"    ]"},
      {"'a,b/c d'\n", "c", "[a,b/c d     ]"},
      {"''\n", "c", "[            ]"},
      {"'x'/\n", "cc", "[x           ] [------------]"},
      {"'abc\n\n'\n", "c", "[abc         ]"},
      {"'5' 6\n", "ci", "[5           ] 6"},
  };
  for (const auto& c : cases) check(c);
}

TEST(ReadListDirected, Failures) {
  const read_case cases[] = {
      {"", "i", "", &eof_report_10},
      {"1 2", "i", "", &eof_report_10},           // a last line without LF is no record
      {"1 2\n", "iii", "", &eof_report_10},       // values missing
      {"1 2\n\n  \n", "D3", "", &eof_report_10},
      {"1\r2\r", "i", "", &eof_report_10},        // CR alone ends no record
      {"'abc\n", "c", "", &eof_report_10},        // an open quote at the end
      {"1\n", "i;i", "1", &eof_report_10},
      {"1.0\n", "i", "", &illegal_report_10},
      {"Si 0.0 0.0 0.0\n", "i D3", "", &illegal_report_10},
      {"1 2*x\n", "iii", "", &illegal_report_10},
      {"0*5\n", "i", "", &illegal_report_10},
      {"'5'\n", "i", "", &illegal_report_10},     // quotes delimit character values only
      {"1.5x\n", "d", "", &illegal_report_10},
      {"1.5 2.5 x3\n", "D3", "", &illegal_report_10},
      {"1.5 2.5 'x'\n", "D3", "", &illegal_report_10},
      {"1.5 2.5 x3", "D3", "", &eof_report_10},   // the record is never complete
  };
  for (const auto& c : cases) check(c);
}

// With a tab width of 0 a TAB stays in the record and separates values like a blank.
TEST(ReadListDirected, KeptTabSeparates) {
  const read_case cases[] = {
      {"1\t2\n", "ii", "1 2"},
      {"1.5\t2.5\n\t3.5\t\n", "D3", "1.5 2.5 3.5"},
      {"ab\tcd\n", "c", "[ab          ]"},
      {"'a\tb'\n", "c", "[a\tb         ]"},
  };
  check_with_tab_width(cases, 0);
}

// A TAB stands for blanks only inside a quoted value, up to the next tab stop counted
// from the record's start; a CR vanishes wherever it stands.
TEST(ReadListDirected, TabsAndCarriageReturnsInsideValues) {
  const read_case cases[] = {
      {"'a\tb'\n", "c", "[a      b    ]"},           // the TAB in column 2: 6 blanks
      {"x\t'a\tb'\n", "cc", "[x           ] [a      b    ]"},  // quote in column 8
      {"1.5\t'\tb'\n", "dc", "1.5 [       b    ]"},  // after a value read straight
      {"'a\n\tb'\n", "c", "[a        b  ]"},         // the column starts again in each record
      {"'ab\r\tc'\n", "c", "[ab     c    ]"},        // a CR takes no column
      {"2*'\tz'\n", "cc", "[     z      ] [     z      ]"},
      {"1\r2 3\n", "ii", "12 3"},
      {"2\r*5\n", "ii", "5 5"},
      {"'a\rb'\n", "c", "[ab          ]"},
  };
  for (const auto& c : cases) check(c);
}

// The kept characters of a quoted value with the widest TABs: blanks up to the item's
// length, however far the tab stop lies.
TEST(ReadListDirected, WidestTabsFillOnlyTheItem) {
  const read_case cases[] = {
      {"'a\tb'\n", "c", "[a           ]"},
      {"'\t\t\t\t\t\t\t\t' 7\n", "ci", "[            ] 7"},
      {"\t\t5\t\t6\n", "ii", "5 6"},
  };
  check_with_tab_width(cases, 2147483647);
}

// Values and records longer than the input window: a character value keeps its first
// characters, numbers are read whole, and the next statement starts on the next record.
TEST(ReadListDirected, ValuesLongerThanTheWindow) {
  const std::string long_word(5 * 1024 * 1024 + 3, 'w');
  const std::string long_digits = std::string(5 * 1024 * 1024, '0') + "42";
  const std::string blanks(5 * 1024 * 1024, ' ');
  const struct {
    std::string content;
    const char* script;
    const char* out;
  } cases[] = {
      {long_word + " x\n7\n", "c;i", "[wwwwwwwwwwww]|7"},
      {"9 " + long_word + "\n7\n", "ic;i", "9 [wwwwwwwwwwww]|7"},
      {long_digits + " " + long_digits + "\n", "ii", "42 42"},
      {long_digits + ".5 1\n", "D2", "42.5 1"},
      {"3*" + long_word + "\n", "ccc", "[wwwwwwwwwwww] [wwwwwwwwwwww] [wwwwwwwwwwww]"},
      {"'" + long_word + "' 7\n", "ci", "[wwwwwwwwwwww] 7"},
      {blanks + "5" + blanks + "6" + blanks + "\n8\n", "ii;i", "5 6|8"},
      {"1 " + long_word + "\n2\n", "i;i", "1|2"},  // the rest of a long record skipped
  };
  for (const auto& c : cases) {
    const auto r = run_reads(c.content, c.script);
    EXPECT_EQ(r.out, c.out) << c.script;
    EXPECT_EQ(r.err, "") << c.script;
    EXPECT_EQ(r.exit_code, 0) << c.script;
  }
}

// ---------------------------------------------------------------------------
// The direct reading of double arrays against what the rules say, with rare forms
// spread through long texts that cross the unit's input window several times.

struct grid_model {
  std::string text;
  std::vector<double> expected;
};

// Builds the text of `n` values (some null, a slash possibly ending the statement
// early), then junk on the last record and a marker record "777".
grid_model make_grid(std::mt19937_64& rng, std::size_t n, int rare_one_in) {
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const auto rare = [&] { return uniform(1, rare_one_in) == 1; };
  grid_model g;
  g.expected.assign(n, -9.5);
  const char* const plain_forms[] = {"1.234567E-03", "-4.5e+02", "0.12345678", "7", "-0",
                                     "1.5D-3", "123456789012345678901234567890E-300", "2.5E-308",
                                     ".5", "+3."};
  const char* const rare_forms[] = {"Inf", "-NaN", "E5", "+", "1.5-3", "1e5e5", "7.1/x"};
  const char* const separators[] = {" ", "\n", "\r\n", "   ", " \n\n  "};
  const char* const rare_separators[] = {",", " , ", ",\n", "\t", " \r ", "\n\t\n", " \r\n\n\r\n"};
  bool comma_before = false;
  std::size_t k = 0;
  bool cut = false;
  while (k < n && !cut) {
    std::string value;
    if (rare() && k > 0) {
      if (uniform(0, 1) == 0) {  // nulls
        const int count = uniform(1, 3);
        if (comma_before && count == 1 && uniform(0, 1) == 0) {
          value = "";  // a comma right after a separator comma
        } else {
          value = std::to_string(count) + "*";
        }
        k += static_cast<std::size_t>(count);
      } else {  // a repeated value
        const int count = uniform(1, 4);
        const std::string v = plain_forms[uniform(0, 9)];
        value = std::to_string(count) + "*" + v;
        for (int r = 0; r < count && k < n; ++r) g.expected[k++] = double_from_text(v);
      }
    } else if (rare()) {
      value = rare_forms[uniform(0, 6)];
      const std::size_t slash = value.find('/');
      g.expected[k++] = double_from_text(value.substr(0, slash));
      if (slash != std::string::npos) {
        value = value.substr(0, slash + 1);
        cut = true;
      }
    } else {
      value = plain_forms[uniform(0, 9)];
      g.expected[k++] = double_from_text(value);
    }
    g.text += value;
    if (cut) break;
    std::string sep;
    if (value.empty()) {
      sep = ",";
    } else if (rare()) {
      sep = rare_separators[uniform(0, 6)];
    } else {
      sep = separators[uniform(0, 4)];
    }
    comma_before = sep.find(',') != std::string::npos;
    g.text += sep;
  }
  // The rest of the last record is never read: junk there changes nothing.
  while (!g.text.empty() && std::string(" \t\r\n").find(g.text.back()) != std::string::npos) {
    g.text.pop_back();
  }
  g.text += " tail, of the last/ record\n777\n";
  return g;
}

// Each text read whole on one core, and in pieces of several sizes on several cores:
// a piece boundary falls inside repeat counts, nulls and window ends.
TEST(ReadListDirected, DoubleArraysReadDirectlyFollowTheRules) {
  std::mt19937_64 rng(99);
  const struct {
    std::size_t values;
    int rare_one_in;
    int files;
  } plans[] = {{250000, 1000000, 1}, {250000, 5000, 1}, {250000, 20, 2}, {300, 3, 40},
               {1000000, 30, 1}};  // over twice the input window: tokens cross its end
  const struct {
    std::size_t piece;  // 0: the array whole
    int workers;
  } readings[] = {{0, 1}, {1, 1}, {7, 3}, {65537, 2}};
  for (const auto& plan : plans) {
    for (int f = 0; f < plan.files; ++f) {
      const grid_model g = make_grid(rng, plan.values, plan.rare_one_in);
      temp_dir dir;
      write_file(dir.file("grid.txt"), g.text);
      for (const auto& reading : readings) {
        if (reading.piece == 1 && plan.values > 300) continue;  // one-value pieces: the small texts
        const auto r = run_guarded([&] {
          open_unit(10, dir.file("grid.txt"), {.workers = reading.workers});
          std::vector<double> values(plan.values, -9.5);
          std::int32_t marker = 0;
          if (reading.piece == 0) {
            read_list_directed(10, {std::span<double>(values)});
          } else {
            test_support::buffer_pieces pieces(plan.values, reading.piece);
            read_list_directed(10, {input_item(pieces.next_piece(), pieces)});
            pieces.finish();
            values = pieces.values;
          }
          read_list_directed(10, {&marker});
          for (std::size_t k = 0; k < values.size(); ++k) {
            if (std::bit_cast<std::uint64_t>(values[k]) != std::bit_cast<std::uint64_t>(g.expected[k])) {
              std::printf("value %zu is %s, expected %s\n", k, show(values[k]).c_str(),
                          show(g.expected[k]).c_str());
              std::fflush(stdout);
              return;
            }
          }
          std::printf("marker %d", marker);
          std::fflush(stdout);
        });
        ASSERT_EQ(r.out, "marker 777") << r.err << "\npiece " << reading.piece << ", text starts: "
                                       << g.text.substr(0, 300);
      }
    }
  }
}

}  // namespace

// The rest of the last record, which every statement discards, told apart: values (or
// anything but blanks and CRs) left there, or nothing; and the end of the file after it.
TEST(ReadListDirected, WhatTheStatementLeaves) {
  struct row {
    std::string content;
    std::size_t count;  // doubles read
    bool leaves;
    bool at_end;        // nothing left of the file after the statement
  } rows[] = {
      {"1 2 3\n", 2, true, true},      {"1 2  \r\n", 2, false, true},  {"1\n2 x\n", 2, true, true},
      {"1 2\n3\n", 2, false, false},   {"1 2\t\n\n", 2, false, false}, {"1,2,\n", 2, true, true},
      {std::string(70000, '1').insert(0, "5 ") + " 7\n", 2, true, true},
  };
  for (const row& r : rows) {
    temp_dir dir;
    write_file(dir.file("in.txt"), r.content);
    const auto result = run_guarded([&] {
      open_unit(10, dir.file("in.txt"), {});
      std::vector<double> values(r.count);
      const input_item item(std::span<double>(values.data(), values.size()));
      const bool leaves = read_list_directed_leaving(10, {&item, 1});
      std::printf("%d %d", leaves ? 1 : 0, at_end_of_file(10) ? 1 : 0);
      std::fflush(stdout);
    });
    EXPECT_EQ(result.exit_code, 0) << r.content;
    EXPECT_EQ(result.out, std::string(r.leaves ? "1" : "0") + (r.at_end ? " 1" : " 0")) << r.content.substr(0, 20);
  }
}
