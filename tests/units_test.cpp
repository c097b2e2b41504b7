// Units, files and record framing, on real files in temporary directories.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <vector>

#include "record_io/host/platform.h"
#include "record_io/input_window.h"
#include "record_io/run_end.h"
#include "record_io/run_settings.h"
#include "record_io/units.h"
#include "test_support.h"

using namespace record_io;
using test_support::hex_bytes;
using test_support::read_file;
using test_support::run_guarded;
using test_support::temp_dir;
using test_support::write_file;

namespace {

// Reads every record of `content` until the end of the file ends the run; returns
// the records joined by '|' on standard output and the run's stderr.
test_support::run_result read_all_records(const std::string& content) {
  temp_dir dir;
  write_file(dir.file("in.txt"), content);
  return run_guarded([&] {
    open_unit(10, dir.file("in.txt"), {});
    for (;;) {
      std::string_view r = read_text_record(10);
      std::fwrite(r.data(), 1, r.size(), stdout);
      std::fputc('|', stdout);
      std::fflush(stdout);
    }
  });
}


}  // namespace

TEST(TextRecords, ReadTable) {
  struct row {
    std::string content, records;
  } rows[] = {
      {"a\nbc\n", "a|bc|"},
      {"a\r\nbc\r\n", "a|bc|"},                       // CR LF reads like LF
      {"x\ry\n", "xy|"},                              // a CR inside a line vanishes
      {"ab\tc\n", "ab      c|"},                      // tab stop at 8
      {"\tx\n", "        x|"},
      {"abcdefgh\tx\n", "abcdefgh        x|"},        // a full stop's worth
      {"\r\t1\n", "        1|"},                      // a dropped CR takes no column
      {"\n\n", "||"},
      {"a\nlast", "a|"},                              // no LF: never a record
      {"", ""},
      {"one\rtwo\r", ""},                             // CR alone ends no record
  };
  for (const row& r : rows) {
    auto result = read_all_records(r.content);
    EXPECT_EQ(result.out, r.records) << "content: " << r.content;
    EXPECT_EQ(result.err, test_support::eof_report_10) << "content: " << r.content;
    EXPECT_EQ(result.exit_code, 255);
  }
}

// The kept columns of a record at each tab width, with TABs and CRs at the start, in
// the middle and at the end of the kept columns and beyond them. A record that holds
// neither is handed out as a view of the window; these are assembled.
TEST(TextRecords, KeptColumnsAtEachTabWidth) {
  constexpr std::size_t all = std::numeric_limits<std::size_t>::max();
  constexpr int widest = std::numeric_limits<int>::max();
  const std::string longer_than_the_window(5 * 1024 * 1024, 'z');
  struct row {
    int width;
    std::size_t columns;
    std::string content, record;
  } rows[] = {
      // Width 0: a TAB is kept as a character; CRs still vanish.
      {0, all, "x\t\r\n", "x\t"},
      {0, all, "\t\rx\n", "\tx"},
      {0, all, "\r\t\r\t\r\n", "\t\t"},
      {0, 4, "a\r\tbc\n", "a\tbc"},
      {0, 4, "abc\t\r\n", "abc\t"},
      {0, 4, "abcd\t\r\t\n", "abcd"},
      {0, 2, "\t\r\t\tx\r\n", "\t\t"},
      {0, all, longer_than_the_window + "\t\r\t\n", longer_than_the_window + "\t\t"},
      // Width 1: every TAB is one blank.
      {1, all, "x\t\r\n", "x "},
      {1, all, "\tab\r\t\n", " ab "},
      {1, 4, "ab\r\tcd\n", "ab c"},
      {1, 4, "abcd\r\t\n", "abcd"},
      // Width 8.
      {8, all, "ab\t\rc\n", "ab      c"},
      {8, 4, "\r\tx\n", "    "},
      {8, 4, "ab\r\t\n", "ab  "},
      {8, 4, "abc\t\r\n", "abc "},
      {8, 4, "abcd\t\r\t\n", "abcd"},
      {8, all, longer_than_the_window + "\r\tx\n", longer_than_the_window + "        x"},
      // The widest: a TAB fills whatever is kept.
      {widest, 4, "\t\r\n", "    "},
      {widest, 3, "a\r\tb\n", "a  "},
      {widest, 4, "abcd\t\r\t\n", "abcd"},
      {widest, 10, "x\r\ty\n", "x         "},
  };
  for (const row& r : rows) {
    temp_dir dir;
    write_file(dir.file("in.txt"), r.content + "next\n");
    open_unit(10, dir.file("in.txt"), {.tab_width = r.width, .workers = 1});
    const std::string record(input_window(10).take_record(r.columns));
    const std::string next(read_text_record(10));
    close_unit(10);
    const std::string where = "width " + std::to_string(r.width) + ", columns " + std::to_string(r.columns) +
                              ", content \"" + r.content.substr(0, 20) + "\"";
    EXPECT_TRUE(record == r.record) << where << ": \"" << record.substr(0, 20) << "\"";
    EXPECT_EQ(next, "next") << where;
  }
}

TEST(TextRecords, LinesAcrossTheReadWindowAndLongerThanIt) {
  std::string content;
  std::string expected;
  for (int i = 0; i < 200000; ++i) {  // about 2.4 MB: several refills split lines
    std::string line = "line " + std::to_string(i) + (i % 7 == 0 ? "\r" : "");
    content += line + "\n";
    expected += "line " + std::to_string(i) + "|";
  }
  std::string huge(3 * 1024 * 1024 + 17, 'z');
  content += huge + "\n";
  expected += huge + "|";
  auto result = read_all_records(content);
  EXPECT_TRUE(result.out == expected);
  EXPECT_EQ(result.err, test_support::eof_report_10);
}

// A small file starts with a window of its own size: text added to the file after its
// first read is still read, records longer than that window included.
TEST(TextRecords, AFileThatGrowsAfterItsFirstReadIsReadToItsNewEnd) {
  temp_dir dir;
  write_file(dir.file("in.txt"), "a\nb\n");
  open_unit(10, dir.file("in.txt"), {});
  EXPECT_EQ(read_text_record(10), "a");
  const std::string longer(10000, 'x');
  write_file(dir.file("in.txt"), "a\nb\n" + longer + "\nc\n");
  EXPECT_EQ(read_text_record(10), "b");
  EXPECT_TRUE(read_text_record(10) == longer);
  EXPECT_EQ(read_text_record(10), "c");
  close_unit(10);
}

TEST(TextRecords, WrittenRecordsEndWithCrLfAndReplaceLongerFiles) {
  temp_dir dir;
  write_file(dir.file("out.in"), std::string(20000, 'x'));
  write_file(dir.file("kept.txt"), "old content\n");
  open_unit(11, dir.file("out.in"), {});
  open_unit(12, dir.file("kept.txt"), {});
  write_text_record(11, "first");
  write_text_record(11, "");
  write_text_record(11, "trailing blanks   ");
  close_unit(11);
  close_unit(12);  // nothing written: the file keeps its content
  EXPECT_EQ(read_file(dir.file("out.in")), "first\r\n\r\ntrailing blanks   \r\n");
  EXPECT_EQ(read_file(dir.file("kept.txt")), "old content\n");
}

TEST(TextRecords, ReplacementHoldsAcrossManyBuffers) {
  temp_dir dir;
  std::string expected;
  write_file(dir.file("big.txt"), std::string(3'000'000, 'q'));
  open_unit(11, dir.file("big.txt"), {});
  for (int i = 0; i < 100000; ++i) {
    std::string line = "record " + std::to_string(i);
    write_text_record(11, line);
    expected += line + "\r\n";
  }
  close_unit(11);
  EXPECT_TRUE(read_file(dir.file("big.txt")) == expected);
}

TEST(Units, NamesAreTrimmedAndMissingFilesCreatedEmpty) {
  temp_dir dir;
  std::string padded = "  " + dir.file("a b.txt") + std::string(40, ' ');
  open_unit(10, padded, {});
  close_unit(10);
  EXPECT_TRUE(std::filesystem::exists(dir.file("a b.txt")));
  EXPECT_EQ(std::filesystem::file_size(dir.file("a b.txt")), 0u);
  close_unit(10);  // not connected: nothing happens
}

// A unit's file held before its first WRITE: from then on another holder is refused,
// and the file keeps its bytes until a record is written. What the first WRITE would
// open again, and anything but a regular file, is left to the OPEN or WRITE as ever:
// not connected, nothing created, and no open that waits (a FIFO's).
TEST(Units, FileHeldBeforeItsFirstWrite) {
  struct row {
    const char* label;
    std::function<void(const std::string&)> arrange;
    bool held;
    std::string left;  // the file's bytes after the close
  } rows[] = {
      {"a missing file", [](const std::string&) {}, true, ""},
      {"a file of an earlier run", [](const std::string& path) { write_file(path, "old"); }, true, "old"},
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false, ""},
      {"a directory", [](const std::string& path) { std::filesystem::create_directory(path); }, false, ""},
      {"a device", [](const std::string& path) { std::filesystem::create_symlink("/dev/null", path); }, false, ""},
  };
  for (const row& r : rows) {
    temp_dir dir;
    const std::string path = dir.file("u.data");
    r.arrange(path);
    const auto kind = std::filesystem::symlink_status(path).type();
    EXPECT_EQ(hold_unit_file(11, path, {}, unit_form::unformatted), r.held) << r.label;
    EXPECT_EQ(unit_connected(11), r.held) << r.label;
    if (r.held) {
      platform::open_result other = platform::open_read_write(path.c_str(), true);
      EXPECT_EQ(platform::hold_exclusive(other.handle), ETXTBSY) << r.label;
      (void)platform::close_file(other.handle);
    }
    close_unit(11);
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), r.held ? std::filesystem::file_type::regular : kind)
        << r.label;
    if (r.held) {
      EXPECT_EQ(read_file(path), r.left) << r.label;
    }
  }
  EXPECT_FALSE(hold_unit_file(11, "   ", {}, unit_form::unformatted));

  // Held by another run: the report of the first WRITE; the file keeps its bytes.
  temp_dir dir;
  const std::string path = dir.file("u.data");
  write_file(path, "the other run's");
  platform::open_result other = platform::open_read_write(path.c_str(), true);
  ASSERT_EQ(platform::hold_exclusive(other.handle), 0);
  const auto run = run_guarded([&] { (void)hold_unit_file(11, path, {}, unit_form::unformatted); });
  (void)platform::close_file(other.handle);
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.err, test_support::report(test_support::system_banner,
                                          "The process cannot access the file because it is being used by another "
                                          "process.",
                                          "WRITE(UNIT=11"));
  EXPECT_EQ(read_file(path), "the other run's");
}

TEST(Units, AUnitNumberServesAnotherFileAfterClose) {
  temp_dir dir;
  open_unit(11, dir.file("one.in"), {});
  write_text_record(11, "1");
  close_unit(11);
  open_unit(11, dir.file("two.data"), {}, unit_form::unformatted);
  write_unformatted_record(11, {std::int32_t{7}});
  close_unit(11);
  EXPECT_EQ(read_file(dir.file("one.in")), "1\r\n");
  EXPECT_EQ(read_file(dir.file("two.data")), hex_bytes("04 00 00 00 07 00 00 00 04 00 00 00"));
}

TEST(UnformattedRecords, Framing) {
  temp_dir dir;
  open_unit(11, dir.file("g.data"), {}, unit_form::unformatted);
  write_unformatted_record(11, {std::int32_t{47}, std::int32_t{59}, std::int32_t{71}});
  const double v[3] = {1.0, 0.5, -2.0};
  write_unformatted_record(11, {std::span<const double>(v, 3)});
  write_unformatted_record(11, {});
  write_unformatted_record(11, {std::int32_t{-1}, 2.0});
  close_unit(11);
  EXPECT_EQ(read_file(dir.file("g.data")),
            hex_bytes("0C 00 00 00 2F 00 00 00 3B 00 00 00 47 00 00 00 0C 00 00 00"
                      " 18 00 00 00 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 E0 3F"
                      " 00 00 00 00 00 00 00 C0 18 00 00 00"
                      " 00 00 00 00 00 00 00 00"
                      " 0C 00 00 00 FF FF FF FF 00 00 00 00 00 00 00 40 0C 00 00 00"));
}

TEST(UnformattedRecords, StreamedRecordMatchesGatheredOne) {
  temp_dir dir;
  std::vector<double> values(300000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i) * 0.25 - 7.0;
  open_unit(11, dir.file("gathered.data"), {}, unit_form::unformatted);
  write_unformatted_record(11, {std::span<const double>(values)});
  close_unit(11);
  open_unit(11, dir.file("streamed.data"), {}, unit_form::unformatted);
  std::size_t next = 0;
  write_unformatted_record_streamed(11, values.size() * 8, [&] {
    std::size_t n = std::min<std::size_t>(70001, values.size() - next);  // pieces of any size
    std::span<const char> piece(reinterpret_cast<const char*>(values.data() + next), n * 8);
    next += n;
    return piece;
  });
  close_unit(11);
  EXPECT_EQ(read_file(dir.file("gathered.data")).size(), 8 * values.size() + 8);
  EXPECT_TRUE(read_file(dir.file("gathered.data")) == read_file(dir.file("streamed.data")));
}

TEST(Units, FilesOfFourGibibytesAndMoreAreRead) {
  temp_dir dir;
  write_file(dir.file("big.xsf"), "first line\nsecond\n");
  std::filesystem::resize_file(dir.file("big.xsf"), (std::uint64_t{4} << 30) + 4096);  // sparse
  open_unit(10, dir.file("big.xsf"), {});
  EXPECT_EQ(read_text_record(10), "first line");
  EXPECT_EQ(read_text_record(10), "second");
  close_unit(10);
  EXPECT_EQ(std::filesystem::file_size(dir.file("big.xsf")), (std::uint64_t{4} << 30) + 4096);
}
