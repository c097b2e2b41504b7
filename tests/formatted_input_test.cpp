// Formatted READ statements on real files, run in a child process so that a failing
// statement shows its report and exit status.
#include "record_io/formatted_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "record_io/units.h"
#include "test_support.h"

using namespace record_io;
using test_support::run_guarded;
using test_support::temp_dir;
using test_support::write_file;

using test_support::eof_report_20;
using test_support::illegal_report_20;

namespace {


// Each statement is one formatted READ: its format text and one code per item, in item order.
struct statement {
  const char* format;
  const char* items;  // i: an integer (starts as 99); c: 10 characters; C: 100 characters
};

// Runs the statements on a file holding `content`; standard output gets each
// statement's items separated by blanks, statements separated by '|'.
test_support::run_result run_reads(const std::string& content, const std::vector<statement>& statements) {
  temp_dir dir;
  write_file(dir.file("in.txt"), content);
  // Opening, reading and closing all happen in the child process, so a READ that fails ends only
  // the child, and the items of the statements before it are already in its output.
  return run_guarded([&] {
    open_unit(20, dir.file("in.txt"), {});
    bool first = true;
    for (const statement& s : statements) {
      std::vector<std::int32_t> integers;
      std::vector<std::string> texts;
      std::vector<input_item> items;
      const std::string codes = s.items;
      // The reserves keep push_back from reallocating, so the pointers and spans already stored in
      // items stay valid while later codes are added.
      integers.reserve(codes.size());
      texts.reserve(codes.size());
      for (char code : codes) {
        if (code == 'i') {
          // An integer item starts at 99 and a text item is filled with '-', so any item the READ
          // leaves untouched would show in the output.
          integers.push_back(99);
          items.emplace_back(&integers.back());
        } else {
          texts.emplace_back(code == 'c' ? 10 : 100, '-');
          items.emplace_back(std::span<char>(texts.back()));
        }
      }
      read_formatted(20, edit_format{s.format}, items);
      std::string shown;
      std::size_t i = 0, t = 0;
      for (char code : codes) {
        if (!shown.empty()) shown += ' ';
        // Integers and texts keep separate indices, advanced in code order, matching the order in
        // which they were pushed.
        shown += code == 'i' ? std::to_string(integers[i++]) : '[' + texts[t++] + ']';
      }
      std::printf("%s%s", first ? "" : "|", shown.c_str());
      std::fflush(stdout);
      first = false;
    }
    close_unit(20);
  });
}

struct read_case {
  std::string content;
  std::vector<statement> statements;
  std::string out;
  // A null err means the statements must succeed with exit code 0. Otherwise that report is
  // expected on standard error, with exit code 255.
  const std::string* err = nullptr;
};

void check(const read_case& c) {
  const auto r = run_reads(c.content, c.statements);
  const std::string where = "content \"" + c.content + "\"";
  EXPECT_EQ(r.out, c.out) << where;
  EXPECT_EQ(r.err, c.err ? *c.err : "") << where;
  EXPECT_EQ(r.exit_code, c.err ? 255 : 0) << where;
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Each statement starts a new record, so "12345" under i4 gives 1234 and the 5 is lost. A comma
// ends the field early ("3,9" gives 3), and a blank or "+"-only field gives 0. 4294967297 under
// i10 gives 1, which is 2^32 + 1 kept modulo 2^32. A last line without a newline is not read as a
// record and gives the end-of-file report.
TEST(ReadFormatted, IntegerFields) {
  const statement i4{"(i4)", "i"};
  const read_case cases[] = {
      {"   3\n3\n+3\n3,9\n -3 \n\n", {i4, i4, i4, i4, i4, i4}, "3|3|3|3|-3|0"},
      {"  12\n12  \n 1 2\n12345\n    \n+\n", {i4, i4, i4, i4, i4, i4}, "12|12|12|1234|0|0"},
      {" - 3\n1\t2\n", {i4, i4}, "-3|1"},  // the TAB's blanks push the 2 out of the field
      {"4294967297\n", {{"(i10)", "i"}}, "1"},
      {"1,2,3\n", {{"(3i4)", "iii"}}, "1 2 3"},
      {"12345\n", {{"(i2,1x,i2)", "ii"}}, "12 45"},
      {"1\n2\n", {{"(i2/i2)", "ii"}}, "1 2"},
      {"1\r\n2\r\n", {i4, i4}, "1|2"},
      {"3.0\n", {i4}, "", &illegal_report_20},
      {"1-2\n", {i4}, "", &illegal_report_20},
      {"x\n", {i4}, "", &illegal_report_20},
      {"12x4\n", {{"(i2)", "i"}}, "12"},  // only the field's columns count
      {"", {i4}, "", &eof_report_20},
      {"7", {i4}, "", &eof_report_20},
  };
  for (const auto& c : cases) check(c);
}

// A plain "a" reads as many characters as the item holds, so the 150-character line fills 100 and
// the next statement starts on "next". A tab moves to the next multiple of 8: "abc\tx" puts x in
// column 9. A field wider than the item keeps its rightmost characters: a12 of "abcdefghijkl"
// gives "cdefghijkl".
TEST(ReadFormatted, CharacterFields) {
  const statement a100{"(a)", "C"};
  const std::string long_line(150, 'x');
  const read_case cases[] = {
      {"\n", {a100}, '[' + blanks(100) + ']'},
      {long_line + "\nnext\n", {a100, a100}, '[' + long_line.substr(0, 100) + "]|[next" + blanks(96) + ']'},
      {"run1/\n", {{"(a)", "c"}}, "[run1/     ]"},
      {"\tx\n", {{"(a)", "c"}}, "[        x ]"},
      {"abc\tx\n", {{"(a)", "c"}}, "[abc     x ]"},
      {"abcdef\n", {{"(a3)", "c"}}, "[abc       ]"},
      {"abcdefghijkl\n", {{"(a12)", "c"}}, "[cdefghijkl]"},
      {"name  12\n", {{"(a6,i2)", "ci"}}, "[name      ] 12"},
      {"1\nlast", {{"(a)", "c"}, {"(a)", "c"}}, "[1         ]", &eof_report_20},
  };
  for (const auto& c : cases) check(c);
}

}  // namespace
