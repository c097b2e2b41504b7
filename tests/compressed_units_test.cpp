// A unit connected to a compressed file: its records are those of the decompressed
// text, and damaged or cut-short data ends the run with a report naming the file.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "compressed_files.h"
#include "record_io/run_failure.h"
#include "record_io/stream_input.h"
#include "record_io/units.h"
#include "test_support.h"

using namespace record_io;
using test_support::compressed_with;
using test_support::compressors;
using test_support::read_file;
using test_support::report;
using test_support::run_guarded;
using test_support::runtime_banner;
using test_support::temp_dir;
using test_support::write_file;

namespace {

// Reads every record of the file at `path` through decompress_unit until the file's
// end ends the run; the records joined by '|' on standard output, then the compression.
test_support::run_result read_all_records(const std::string& path) {
  return run_guarded([&] {
    open_unit(10, path, {});
    const compression kind = decompress_unit(10);
    std::printf("%s:", compression_name(kind));
    std::fflush(stdout);
    for (;;) {
      std::string_view r = read_text_record(10);
      std::fwrite(r.data(), 1, r.size(), stdout);
      std::fputc('|', stdout);
      std::fflush(stdout);  // the run ends without flushing it
    }
  });
}

// Numbered lines, some with CR LF ends, about `bytes` long.
std::string numbered_lines(std::size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) text += "  " + std::to_string(i * 0.25) + (i % 5 == 0 ? "\r\n" : "\n");
  return text;
}

std::string records_of(const std::string& text) {
  std::string records;
  for (char c : text) {
    if (c == '\n') records += '|';
    else if (c != '\r') records += c;
  }
  return records;
}

const std::string eof_report = report(runtime_banner, "Attempt to read past end of file", "READ(UNIT=10");

}  // namespace

TEST(CompressedUnits, RecordsAreThoseOfTheDecompressedText) {
  temp_dir dir;
  const std::string small = numbered_lines(50000);
  for (const auto& c : compressors) {
    write_file(dir.file("small"), compressed_with(c.command, small));
    const auto result = read_all_records(dir.file("small"));
    EXPECT_TRUE(result.out == std::string(compression_name(compression_of(read_file(dir.file("small"))))) + ":" +
                                  records_of(small))
        << c.name;
    EXPECT_EQ(result.err, eof_report) << c.name;
    EXPECT_EQ(result.exit_code, 255);
  }
  // Many times the ring of decompressed pieces and the window, so both wrap around.
  const std::string large = numbered_lines(16'000'000);
  for (const char* command : {"gzip -1 -c", "zstd -q -1 -c"}) {
    write_file(dir.file("large"), compressed_with(command, large));
    const auto result = read_all_records(dir.file("large"));
    EXPECT_TRUE(result.out.substr(result.out.find(':') + 1) == records_of(large)) << command;
    EXPECT_EQ(result.err, eof_report) << command;
  }
}

TEST(CompressedUnits, PlainFilesReadAsTheyAre) {
  temp_dir dir;
  for (const std::string& text : {std::string("a\nbc\n"), std::string("x"), std::string(""),
                                  std::string("BZh9 ok\n")}) {
    write_file(dir.file("plain"), text);
    const auto result = read_all_records(dir.file("plain"));
    EXPECT_EQ(result.out, ":" + records_of(text.substr(0, text.rfind('\n') + 1))) << text;
    EXPECT_EQ(result.err, eof_report);
  }
}

// A pipe cannot be read again: what was looked at to tell the format is read first.
TEST(CompressedUnits, PipesPlainAndCompressed) {
  const std::string text = numbered_lines(200000);
  for (const std::string& bytes : {text, compressed_with("gzip -c", text), std::string("ab\n")}) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The writer's close is the end of the file.
    std::thread writer([&] {
      for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(ends[1], bytes.data() + at, bytes.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(ends[1]);
    });
    const auto result = read_all_records("/dev/fd/" + std::to_string(ends[0]));
    writer.join();
    ::close(ends[0]);
    const std::string plain = bytes == "ab\n" ? bytes : text;
    EXPECT_TRUE(result.out.substr(result.out.find(':') + 1) == records_of(plain)) << result.out.substr(0, 10);
    EXPECT_EQ(result.err, eof_report);
  }
}

// The first records are read while the stream is still coming: its writer holds back
// the second half until the first record is in the reader's hands, so a reader that
// waited for a whole window of text (4 MiB, more than the whole text here) would wait
// for ever. The writer gives up after a long while, only so that such a fault fails.
TEST(CompressedUnits, FirstRecordsComeBeforeTheRestOfTheStream) {
  const std::string text = numbered_lines(2'000'000);
  const std::string gz = compressed_with("gzip -c", text);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::promise<void> first_read;
  std::future<void> first_read_seen = first_read.get_future();
  bool held_back_until_read = false;
  std::thread writer([&] {
    const auto put = [&](std::size_t from, std::size_t to) {
      for (std::size_t at = from; at < to;) {
        const ssize_t n = ::write(ends[1], gz.data() + at, to - at);
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
      }
    };
    put(0, gz.size() / 2);
    held_back_until_read = first_read_seen.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    put(gz.size() / 2, gz.size());
    ::close(ends[1]);
  });
  std::string records;
  const auto result = run_guarded([&] {
    open_unit(10, "/dev/fd/" + std::to_string(ends[0]), {});
    decompress_unit(10);
    records += read_text_record(10);
    records += '|';
    first_read.set_value();
    for (;;) {
      records += read_text_record(10);
      records += '|';
    }
  });
  writer.join();
  ::close(ends[0]);
  EXPECT_TRUE(held_back_until_read);
  EXPECT_TRUE(records == records_of(text));
  EXPECT_EQ(result.err, eof_report);
}

TEST(CompressedUnits, DamagedOrCutShortDataEndsTheRun) {
  temp_dir dir;
  // Many windows long, so that the first READs end long before the stream does.
  const std::string text = numbered_lines(24'000'000);
  const std::string gz = compressed_with("gzip -1 -c", text);
  std::string damaged_middle = gz;
  damaged_middle[gz.size() / 2] = static_cast<char>(damaged_middle[gz.size() / 2] ^ 0x10);
  std::string damaged_check = gz;  // only the CRC-32 at the end is wrong
  damaged_check[gz.size() - 6] = static_cast<char>(damaged_check[gz.size() - 6] ^ 0x01);
  const std::string zst = compressed_with("zstd -q -1 -c", text);
  struct row {
    const char* what;
    std::string bytes;
    int records;  // read before the unit is closed; -1: all of them
    std::string err;
  } rows[] = {
      {"damaged in the middle", damaged_middle, -1, "compressed data damaged\n? READ(UNIT=10,...\n"},
      {"cut in the middle", gz.substr(0, gz.size() / 2), -1, "compressed data cut short\n? READ(UNIT=10,...\n"},
      {"zstd cut short", zst.substr(0, zst.size() - 3), -1, "compressed data cut short\n? READ(UNIT=10,...\n"},
      // The check at the end covers the records read before the close.
      {"check wrong, records read", damaged_check, 10, "compressed data damaged\n? CLOSE(UNIT=10,...\n"},
      {"cut, records read", gz.substr(0, gz.size() - 1), 10, "compressed data cut short\n? CLOSE(UNIT=10,...\n"},
      {"cut, nothing read", gz.substr(0, gz.size() - 1), 0, "compressed data cut short\n? CLOSE(UNIT=10,...\n"},
      {"sound, records read", gz, 10, ""},
  };
  for (const row& r : rows) {
    const std::string path = dir.file("in.gz");
    write_file(path, r.bytes);
    const auto result = run_guarded([&] {
      open_unit(10, path, {});
      decompress_unit(10);
      for (int i = 0; r.records < 0 || i < r.records; ++i) (void)read_text_record(10);
      close_unit(10);
    });
    if (r.err.empty()) {
      EXPECT_EQ(result.exit_code, 0) << r.what;
      EXPECT_EQ(result.err, "") << r.what;
    } else {
      EXPECT_EQ(result.exit_code, 255) << r.what;
      EXPECT_EQ(result.err, "? " + runtime_banner + "\n? " + path + ": " + r.err) << r.what;
    }
  }
}

// The run ending for another reason stops the decompression without waiting for it.
TEST(CompressedUnits, AFailureElsewhereClosesTheUnit) {
  temp_dir dir;
  write_file(dir.file("in.gz"), compressed_with("gzip -c", numbered_lines(20'000'000)));
  const auto result = run_guarded([&] {
    open_unit(10, dir.file("in.gz"), {});
    decompress_unit(10);
    (void)read_text_record(10);
    fail_run(code::record_too_long, statement_keyword::write, 11);
  });
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_EQ(result.err.substr(0, runtime_banner.size() + 2), "? " + runtime_banner);
}

// The decompressing thread keeps a core: the values, and the work that goes with them,
// take the others.
TEST(CompressedUnits, ValuesTakeTheCoresTheDecompressorLeaves) {
  temp_dir dir;
  const std::string text = numbered_lines(1000);
  write_file(dir.file("plain"), text);
  write_file(dir.file("in.gz"), compressed_with("gzip -c", text));
  struct row {
    const char* file;
    int workers, expected;
  } rows[] = {{"plain", 2, 2}, {"in.gz", 2, 1}, {"in.gz", 1, 1}, {"in.gz", 4, 3}, {"plain", 1, 1}};
  for (const row& r : rows) {
    run_settings settings;
    settings.workers = r.workers;
    int workers = 0;
    const auto result = run_guarded([&] {
      open_unit(10, dir.file(r.file), settings);
      (void)decompress_unit(10);
      workers = unit_workers(10);
      close_unit(10);
    });
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(workers, r.expected) << r.file << " " << r.workers;
  }
}

// The text is read where it was decompressed, piece after piece of the ring, with what
// is cut at a piece's end carried in front of the next. With tiny pieces, every value
// and record of this text is cut somewhere, with rests shorter and longer than what is
// carried (a longer rest goes on in the unit's own window, and the next piece is lent
// again), for every compressor.
TEST(CompressedUnits, ValuesAndRecordsCutAtPieceEnds) {
  temp_dir dir;
  std::string values_text;
  std::vector<double> expected;
  for (int i = 0; i < 300; ++i) {
    const std::string v = (i % 3 == 0 ? "-" : "") + std::to_string(i * 37 % 1000) + "." + std::to_string(i) + "E-0" +
                          std::to_string(i % 4);
    values_text += (i % 7 == 0 ? "   " : " ") + v + (i % 5 == 4 ? (i % 10 == 9 ? "\r\n" : "\n") : "");
    expected.push_back(std::strtod(v.c_str(), nullptr));
  }
  const std::string long_record(100, 'x');
  const std::string text = "header one\n" + values_text + long_record + "\nlast\n";
  struct sizes {
    std::size_t piece, carried, input;
  } rows[] = {{1, 0, 4096}, {1, 1, 1}, {3, 2, 2}, {7, 16, 4096}, {13, 5, 8}, {64, 64, 4096}, {200, 0, 16}};
  for (const auto& c : compressors) {
    write_file(dir.file("in"), compressed_with(c.command, text));
    for (const sizes& z : rows) {
      run_settings settings;
      settings.windows.decompressed_piece = z.piece;
      settings.windows.carried = z.carried;
      settings.windows.input = z.input;
      std::string records;
      std::vector<double> values(expected.size());
      const auto result = run_guarded([&] {
        open_unit(10, dir.file("in"), settings);
        (void)decompress_unit(10);
        records += read_text_record(10);
        read_plain_values(10, values);
        records += "|" + std::string(read_text_record(10));  // the rest of the last values' record
        records += "|" + std::string(read_text_record(10));
        records += "|" + std::string(read_text_record(10));
        close_unit(10);
      });
      const std::string where = std::string(c.name) + " piece " + std::to_string(z.piece) + " carried " +
                                std::to_string(z.carried) + " input " + std::to_string(z.input);
      EXPECT_EQ(result.exit_code, 0) << where << result.err;
      EXPECT_EQ(records, "header one||" + long_record + "|last") << where;
      EXPECT_TRUE(values == expected) << where;
    }
  }
}
