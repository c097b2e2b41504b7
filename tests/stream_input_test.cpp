// Numbers read as one stream, and records looked at ahead: the same values for any
// worker count and line breaking, the unit left just after the last value, and the
// failures placed at their record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "record_io/record_io.h"
#include "record_io/stream_input.h"
#include "test_support.h"

using namespace record_io;
using test_support::temp_dir;

namespace {

// Reads `count` values from a file holding `content` with `workers` cores, in pieces
// of `piece` values unless it is 0, then the rest of the record where the read stopped.
std::vector<double> read_stream(const std::string& content, std::size_t count, int workers, std::string& rest,
                                std::size_t piece = 0) {
  temp_dir dir;
  test_support::write_file(dir.file("in.txt"), content);
  open_unit(10, dir.file("in.txt"), {.tab_width = 8, .workers = workers});
  std::vector<double> values(count, -1.0);
  if (piece == 0) {
    read_plain_values(10, values);
  } else {
    test_support::buffer_pieces pieces(count, piece);
    read_plain_values(10, pieces.next_piece(), &pieces);
    pieces.finish();
    values = pieces.values;
  }
  rest = std::string(read_text_record(10));
  close_unit(10);
  return values;
}

}  // namespace

TEST(StreamInput, ValuesAcrossRecordsForAnyWorkerCount) {
  // A hundred and fifty thousand values, broken at every line length from 1 to 7, with one
  // value of another form now and then.
  std::string text;
  std::vector<double> expected;
  for (int i = 0; i < 150000; ++i) {
    const double v = (i % 997) * 0.125 - 3;
    expected.push_back(v);
    char word[32];
    std::snprintf(word, sizeof word, i % 20000 == 7 ? "%.6fd0" : "%.6E", v);
    text += word;
    text += (i % 7 == i % 5) ? "\r\n" : (i % 5000 == 0 ? "\t" : " ");
  }
  text += "tail\n";
  for (int workers : {1, 2, 4}) {
    // Pieces end inside the parallel chunks and after the forms the plain scan leaves.
    for (std::size_t piece : {0, 1, 4099, 20000}) {
      std::string rest;
      EXPECT_EQ(read_stream(text, expected.size(), workers, rest, piece), expected) << workers << " " << piece;
      EXPECT_EQ(rest, " tail") << workers << " " << piece;
    }
  }
  struct small_case {
    std::string content;
    std::vector<double> values;
    std::string rest;
  };
  const small_case cases[] = {
      {"1 2\n3 4 5\n", {1, 2, 3}, " 4 5"},
      {"1 2\n3", {1, 2, 3}, ""},  // the last value of a file without its last LF
      {"  -.5E-03\t NaN 7\n", {-0.5e-3, std::numeric_limits<double>::quiet_NaN(), 7}, ""},
  };
  for (const small_case& c : cases) {
    std::string rest = "unread";
    if (c.rest.empty() && !c.content.ends_with('\n')) {
      // Nothing is left to read as a record.
      temp_dir dir;
      test_support::write_file(dir.file("in.txt"), c.content);
      open_unit(10, dir.file("in.txt"), run_settings{});
      std::vector<double> values(c.values.size());
      read_plain_values(10, values);
      EXPECT_EQ(values, c.values);
      EXPECT_TRUE(only_blanks_remain(10));
      close_unit(10);
      continue;
    }
    const std::vector<double> values = read_stream(c.content, c.values.size(), 1, rest);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (std::isnan(c.values[i])) {
        EXPECT_TRUE(std::isnan(values[i]));
      } else {
        EXPECT_EQ(values[i], c.values[i]) << c.content;
      }
    }
    EXPECT_EQ(rest, c.rest) << c.content;
  }
}

TEST(StreamInput, FailuresNameTheRecord) {
  struct failure_case {
    std::string content;
    std::string report;
  };
  const failure_case cases[] = {
      {"1 2\n3 x 5\n", "Illegal character in numeric input"},
      {"1 2\n3 4\n", "Attempt to read past end of file"},
      {std::string("1 2\n3\0 4 5\n", 11), "Illegal character in numeric input"},
  };
  for (const failure_case& c : cases) {
    temp_dir dir;
    test_support::write_file(dir.file("in.txt"), c.content);
    const run_settings notes{.tab_width = 8, .workers = 1, .failure_notes = true};
    const auto r = test_support::run_guarded(
        [&] {
          open_unit(10, dir.file("in.txt"), notes);
          std::vector<double> values(5);
          read_plain_values(10, values);
        },
        notes);
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_TRUE(r.err.starts_with(test_support::report(test_support::runtime_banner, c.report, "READ(UNIT=10")));
    const std::string place = c.report.starts_with("Attempt") ? ": the file ends after line 2\n" : ", line 2";
    EXPECT_NE(r.err.find("in.txt" + place), std::string::npos) << r.err;
  }
}

TEST(StreamInput, LookingAheadTakesNothing) {
  temp_dir dir;
  test_support::write_file(dir.file("in.txt"), "6 7 8\r\n  \n1.0 x\n");
  open_unit(10, dir.file("in.txt"), run_settings{});
  EXPECT_EQ(peek_file_start(10), "6 7 8\r\n  \n1.0 x\n");
  EXPECT_EQ(peek_text_record(10), "6 7 8");
  EXPECT_EQ(read_text_record(10), "6 7 8");
  (void)read_text_record(10);
  std::vector<double> one(1);
  read_plain_values(10, one);
  EXPECT_FALSE(only_blanks_remain(10));  // the x
  EXPECT_EQ(peek_text_record(10), "x");
  (void)read_text_record(10);
  EXPECT_EQ(peek_text_record(10), std::nullopt);
  EXPECT_TRUE(only_blanks_remain(10));
  close_unit(10);
}
