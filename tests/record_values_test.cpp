// Records read for their first values: what is kept of each, that it splits into the
// same values as the whole record with its TABs expanded, and the end of the file.
#include "record_io/record_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_io/numeric/value_characters.h"
#include "record_io/run_settings.h"
#include "record_io/units.h"
#include "test_support.h"

using namespace record_io;
using namespace std::string_view_literals;
using test_support::temp_dir;
using test_support::write_file;

namespace {

// The first four values a splitter gives, and the "" that stops it.
std::vector<std::string> first_values(std::string_view text) {
  value_splitter splitter(text);
  std::vector<std::string> values;
  do values.emplace_back(splitter.next());
  while (!values.back().empty() && values.size() < 4);
  return values;
}

}  // namespace

// Each record of the file is read twice, on two units: for its first four values and
// whole. The kept parts are printed joined by '|', with '!' after one whose values
// differ from those of the whole record.
TEST(RecordValues, KeptPartsGiveTheValuesOfTheWholeRecord) {
  const struct {
    std::string_view content;
    int tab_width;
    std::string_view kept;  // joined by '|'
  } rows[] = {
      {"  6\t\t0.0 0.0  4.3 9 9\n", 8, "6 0.0 0.0 4.3|"},
      {"6,\t1.5 ,2,,3 4\n", 8, "6, 1.5 ,2,,|"},
      {"6 1/2 3\n", 8, "6 1/|"},
      {",6 1 2 3\n", 8, ",|"},
      {"si 1 2 3,4\n", 8, "si 1 2 3|"},
      {"6 1 2 3x 5\n", 8, "6 1 2 3x|"},
      {"6 1\r2 3 4\r\n", 8, "6 12 3 4|"},  // a CR is dropped wherever it stands
      {"6 0.0 0.0 4.32\0" "2E-01\n"sv, 8, "6 0.0 0.0 4.32\0" "2E-01|"sv},
      {"\t \r\n\nATOMS\n", 8, "||ATOMS|"},
      {"\t6\t1\t2\t3\n", 0, "6 1 2 3|"},  // a TAB kept as a character is a blank too
  };
  for (const auto& row : rows) {
    temp_dir dir;
    const std::string path = dir.file("in.txt");
    write_file(path, std::string(row.content));
    const run_settings settings{.tab_width = row.tab_width, .workers = 1};
    const auto r = test_support::run_guarded([&] {
      open_unit(10, path, settings);
      open_unit(11, path, settings);
      for (;;) {
        const std::string kept(read_record_values(10, 4));
        const bool same = first_values(kept) == first_values(read_text_record(11));
        std::fwrite(kept.data(), 1, kept.size(), stdout);
        std::fputs(same ? "|" : "!|", stdout);
        std::fflush(stdout);
      }
    }, settings);
    const std::string shown = testing::PrintToString(std::string(row.content));
    EXPECT_EQ(r.out, std::string(row.kept)) << shown;
    EXPECT_EQ(r.err, test_support::eof_report_10) << shown;
  }
}

// A record looked at for its first values is taken by none: the next read gives it
// whole. A record longer than the bytes allowed, or one without its LF, gives nothing.
// Each row runs with the program's window and with windows of one byte.
TEST(RecordValues, LookedAtRecordStaysForTheNextRead) {
  const struct {
    std::string_view content;
    std::size_t most;
    std::string_view shown;  // what the look gives, "-" for nothing; then '|' and the record read after it
  } rows[] = {
      {"'a  b' 1 2 3 4\nx\n", 64, "'a b' 1 2|'a  b' 1 2 3 4"},
      {" 6,,1\n", 64, "6,,| 6,,1"},
      {"\n6 1\n", 64, "|"},
      {"abc\r\nx\n", 3, "abc|abc"},  // a CR before the LF is not counted
      {"abcd\nx\n", 3, "-|abcd"},
      {"6 1 2 3", 64, "-|"},          // no LF: no record, and the read fails
  };
  for (const auto& row : rows) {
    for (const window_sizes windows : {window_sizes{}, window_sizes{1, 1, 1}}) {
      temp_dir dir;
      const std::string path = dir.file("in.txt");
      write_file(path, std::string(row.content));
      const run_settings settings{.tab_width = 8, .workers = 1, .windows = windows};
      const auto r = test_support::run_guarded([&] {
        open_unit(10, path, settings);
        const std::optional<std::string_view> looked_at = peek_record_values(10, 4, row.most);
        std::fputs(looked_at ? std::string(*looked_at).c_str() : "-", stdout);
        std::fputs("|", stdout);
        std::fflush(stdout);
        const std::string_view record = read_text_record(10);
        std::fwrite(record.data(), 1, record.size(), stdout);
        std::fflush(stdout);
      }, settings);
      EXPECT_EQ(r.out, std::string(row.shown)) << testing::PrintToString(std::string(row.content)) << windows.input;
    }
  }
}
