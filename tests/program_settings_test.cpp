// Settings read from the environment's texts: the table of what each value becomes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <filesystem>

#include "conversion/program_settings.h"
#include "record_io/run_end.h"
#include "test_support.h"

using namespace conversion;
using test_support::run_program;
using test_support::temp_dir;

TEST(ProgramSettings, TabWidthFromEnvironmentValue) {
  struct row {
    bool set;
    std::string value;
    int width;
  } rows[] = {
      {false, "", 8},   {true, "", 8},    {true, "4", 4},   {true, "+4", 4},
      {true, "-4", 8},  {true, "-0", 0},  {true, "0", 0},   {true, "x", 0},
      {true, "12ab", 12}, {true, std::string(19, '1').replace(0, 18, "000000000000000000"), 1},
      {true, std::string(20, '1'), 8},
  };
  // Each failure message names the value of the row that failed; the two rows whose values are
  // both empty are told apart only by `set`.
  for (const row& r : rows) EXPECT_EQ(tab_width_from(r.set, r.value), r.width) << r.value;
}

// Unset or empty takes the core count limited to 1 to 8 (0 cores gives 1, 64 gives 8); a given
// value must be all digits from 1 to 64, leading zeros allowed ("064" is 64). Any sign, blank,
// trailing character or overflowing number gives 0.
TEST(ProgramSettings, WorkerCountFromEnvironmentValue) {
  struct row {
    bool set;
    const char* value;
    unsigned cores;
    int count;
  } rows[] = {
      {false, "", 2, 2},  {false, "", 0, 1},   {false, "", 64, 8}, {true, "3", 2, 3},   {true, "1", 8, 1},
      {true, "64", 2, 64}, {true, "064", 2, 64}, {true, "", 4, 4},  {true, "", 0, 1},
      // Refused (0): the run ends with bad_thread_count_text.
      {true, "65", 2, 0}, {true, "0", 2, 0},   {true, "-1", 2, 0},  {true, "+4", 2, 0}, {true, "2x", 4, 0},
      {true, " 4", 4, 0}, {true, "4 ", 4, 0}, {true, "99999999999999999999", 4, 0},
  };
  for (const row& r : rows) EXPECT_EQ(worker_count_from(r.set, r.value, r.cores), r.count) << r.value;
}

// A count that is refused ends the run before the control file is opened, as a bad
// RHOGRIDMAPPER_XSF does.
TEST(ProgramSettings, BadThreadCountEndsTheRunBeforeTheControlFile) {
  // Each value runs in a new empty directory with only that setting added. The last check shows
  // the run created no control file there, so the report comes from the setting.
  for (const std::string value : {"0", "65", "two", "4\t"}) {
    temp_dir dir;
    auto r = run_program(dir.path().string(), {"RHOGRIDMAPPER_THREADS=" + value});
    EXPECT_EQ(r.exit_code, 255) << value;
    EXPECT_EQ(r.out, "") << value;
    EXPECT_EQ(r.err, test_support::report(test_support::runtime_banner, bad_thread_count_text(value))) << value;
    EXPECT_FALSE(std::filesystem::exists(dir.file("rhogridmapper.in"))) << value;
  }
  // A control character in the value, here ESC, is shown as '?' in the report.
  EXPECT_EQ(bad_thread_count_text("6\x1b" "5"),
            "RHOGRIDMAPPER_THREADS=\"6?5\" is not a number of cores; accepted: 1 to 64, or unset or empty for the "
            "cores the process may run on (at most 8)");
}

// Only the exact text "extended" selects the extended reading. An unset variable ignores its text,
// and any other set, non-empty text is unknown.
TEST(ProgramSettings, StructureFileReadingFromEnvironmentValue) {
  struct row {
    bool set;
    std::string value;
    bool known;
    xsf_reading reading;
  } rows[] = {
      {false, "", true, xsf_reading::standard},     {true, "", true, xsf_reading::standard},
      {true, "extended", true, xsf_reading::extended}, {true, "Extended", false, xsf_reading::standard},
      {true, "extended ", false, xsf_reading::standard}, {true, "standard", false, xsf_reading::standard},
      {false, "extended", true, xsf_reading::standard},
  };
  for (const row& r : rows) {
    // Reset for each row, so a reading written by an earlier row cannot carry over.
    xsf_reading reading = xsf_reading::standard;
    EXPECT_EQ(xsf_reading_from(r.set, r.value, reading), r.known) << r.value;
    EXPECT_EQ(reading, r.reading) << r.value;
  }
  // The TAB and each of the two bytes of the UTF-8 'é' become one '?', so three '?' in all.
  EXPECT_EQ(unknown_reading_text("a\tb\xc3\xa9"),
            "RHOGRIDMAPPER_XSF=\"a?b??\" is not a reading of structure files; accepted: \"extended\", or unset or "
            "empty for the standard reading");
}

// A report quotes a long value shortened (its first 100 and last 97 characters), so its
// reason and its line end always come out; a message too long for the report itself is
// cut so that its line end and the statement line still fit.
TEST(ProgramSettings, LongValuesInReportsKeepTheReasonAndTheLineEnd) {
  // 200 + 1 + 200 + 1 + 198 = 600 characters, far beyond the 200-character quote the report
  // allows.
  const std::string dir_path = std::string(200, 'x') + "/" + std::string(200, 'y') + "/" + std::string(198, 'z');
  const std::string xsf(100000, 'b');
  // The first 100 characters, "..." and the last 97 make a quote of exactly 200 characters.
  const std::string shortened_path = dir_path.substr(0, 100) + "..." + dir_path.substr(dir_path.size() - 97);
  struct row {
    const char* name;
    std::string setting;
    std::string err;
  } rows[] = {
      {"a 600-character element file path", "RHOGRIDMAPPER_ELEMENTS=" + dir_path,
       test_support::report(test_support::runtime_banner,
                            "Element file \"" + shortened_path +
                                "\" cannot be read: The system cannot find the path specified.")},
      {"a 100000-character reading", "RHOGRIDMAPPER_XSF=" + xsf,
       test_support::report(test_support::runtime_banner,
                            "RHOGRIDMAPPER_XSF=\"" + xsf.substr(0, 100) + "..." + xsf.substr(0, 97) +
                                "\" is not a reading of structure files; accepted: \"extended\", or unset or empty "
                                "for the standard reading")},
  };
  for (const row& r : rows) {
    test_support::temp_dir dir;
    auto run = test_support::run_program(dir.path().string(), {r.setting});
    EXPECT_EQ(run.exit_code, 255) << r.name;
    EXPECT_EQ(run.err, r.err) << r.name;
    EXPECT_FALSE(std::filesystem::exists(dir.file("rhogridmapper.in"))) << r.name;
  }
  const std::string message(1000, 'm');
  auto direct = test_support::run_guarded(
      [&] { record_io::fail_run_with_text(message, record_io::statement_keyword::open, -2147483647 - 1 + 1); });
  const std::string statement = "? OPEN(UNIT=-2147483647,...\n";
  EXPECT_EQ(direct.exit_code, 255);
  // The 1000-character message cannot fit whole, so the whole report stays within 512 bytes.
  EXPECT_LE(direct.err.size(), 512u);
  ASSERT_GT(direct.err.size(), statement.size() + 1);
  // Even cut, the report ends with a line end followed by the whole statement line.
  EXPECT_EQ(direct.err.substr(direct.err.size() - statement.size() - 1), "\n" + statement);
  // The banner and the start of the message still open the report.
  EXPECT_EQ(direct.err.rfind("? RECORDIO Runtime Error:\n? mmm", 0), 0u);
}

// Only the exact text "always" turns notes on everywhere. An unset variable ignores its text, and
// empty keeps the terminal-only default.
TEST(ProgramSettings, NotesFromEnvironmentValue) {
  struct row {
    bool set;
    std::string value;
    bool known, always;
  } rows[] = {
      {false, "", true, false},      {true, "", true, false},         {true, "always", true, true},
      {true, "Always", false, false}, {true, "always ", false, false}, {true, "1", false, false},
      {false, "always", true, false},
  };
  for (const row& r : rows) {
    // Reset for each row, so an earlier row's `always` cannot carry over.
    bool always = false;
    EXPECT_EQ(notes_always_from(r.set, r.value, always), r.known) << r.value;
    EXPECT_EQ(always, r.always) << r.value;
  }
  // The LF in the value is shown as '?' in the report.
  EXPECT_EQ(unknown_notes_text("yes\n"), "RHOGRIDMAPPER_NOTES=\"yes?\" is not a choice of notes; accepted: \"always\", "
                                         "or unset or empty for notes on a terminal only");
}
