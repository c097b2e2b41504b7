// What standard error shows when it is a terminal: a progress line while a large READ
// runs, and a line of context after the report of a failed READ. Each case runs in a
// child whose standard error is a pseudo-terminal (raw, so the bytes arrive as
// written); with the notes off the terminal gets exactly the report.
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compressed_files.h"
#include "record_io/formatted_input.h"
#include "record_io/list_directed_input.h"
#include "record_io/read_progress.h"
#include "record_io/run_end.h"
#include "record_io/terminal_text.h"
#include "record_io/run_settings.h"
#include "record_io/units.h"
#include "test_support.h"

using namespace record_io;
using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

using test_support::eof_report_10;
using test_support::illegal_report_10;

namespace {

struct terminal_run {
  int exit_code = -1;
  std::string out;
  std::string terminal;  // every byte written to standard error
};

// Runs `body` in a child with standard error on a pseudo-terminal and standard output
// in a file; `directory`, when given, becomes its working directory.
terminal_run run_on_terminal(const std::function<void()>& body, const std::string& directory = {}) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
  struct termios raw {};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  test_support::child_process child(
      [&] {
        ::close(master);
        if (::dup2(slave, STDERR_FILENO) < 0) ::_exit(120);
        ::close(slave);
        body();
      },
      directory);
  ::close(slave);
  terminal_run r;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(master, chunk, sizeof chunk);
    if (n > 0) {
      r.terminal.append(chunk, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO: the child closed its end
    }
  }
  ::close(master);
  const test_support::run_result ended = child.wait();
  r.exit_code = ended.exit_code;
  r.out = ended.out;
  return r;
}


void read_integers(std::size_t count) {
  std::vector<std::int32_t> values(count);
  read_list_directed(10, {std::span<std::int32_t>(values)});
}

void read_doubles(std::size_t count) {
  std::vector<double> values(count);
  read_list_directed(10, {std::span<double>(values)});
}

void read_i4_twice() {
  std::int32_t n = 0;
  read_formatted(10, "(i4)", {&n});
  read_formatted(10, "(i4)", {&n});
}

}  // namespace

// The line after the report names the file, the line, the column of the value the
// statement failed on and the record around it.
TEST(TerminalNotes, ContextAfterAFailedRead) {
  std::string many_lines;
  for (int i = 0; i < 200000; ++i) many_lines += "1.0 2.0\n";
  const std::string long_record = std::string(100, 'y') + " 1\n";
  // A 700-character record whose 30th value is bad: 29 values of 23 characters and a
  // blank each, then "x1.5" at column 697.
  std::string wide;
  for (int v = 0; v < 29; ++v) wide += "-1.234567890123456E-001 ";
  wide += "x1.5 2.0 3.0";
  // A bad value in the middle of a long record: cut on both sides.
  const std::string middle = std::string(100, '7').insert(50, " ") + " 7x " + std::string(100, '7').insert(50, " ");
  const struct {
    const char* name;
    std::string content;  // "<missing>": no file before the open
    std::function<void()> statement;
    const std::string& report;
    std::string context;  // "<path>" stands for the file's path
  } cases[] = {
      {"illegal value", "1.5 2.5\n\n1.5 x3\n", [] { read_doubles(4); }, illegal_report_10,
       "  in <path>, line 3, column 5: 1.5 x3\n"},
      {"the 30th value of a 700-character record", "1 2\n" + wide + "\n", [] { read_doubles(40); }, illegal_report_10,
       "  in <path>, line 2, column 697: ..." + wide.substr(676) + "\n"},
      {"a bad value amid a long record", middle + "\n", [] { read_doubles(10); }, illegal_report_10,
       "  in <path>, line 1, column 103: ..." + middle.substr(82, 60) + "...\n"},
      {"values missing", "1 2\n", [] { read_integers(3); }, eof_report_10, "  in <path>: the file ends after line 1\n"},
      {"a last line without LF", "1 2\n3", [] { read_integers(4); }, eof_report_10, "  in <path>, line 2: 3\n"},
      {"an empty file", "", [] { read_integers(1); }, eof_report_10, "  in <path>: the file is empty\n"},
      {"a missing file", "<missing>", [] { read_integers(1); }, eof_report_10,
       "  <path> did not exist and was created empty\n"},
      {"control characters shown", "12\n\x01\t7\r\n", read_i4_twice, illegal_report_10,
       "  in <path>, line 2: \\x01\\t7\\r\n"},
      {"a long record cut", long_record, [] { read_integers(1); }, illegal_report_10,
       "  in <path>, line 1, column 1: " + std::string(60, 'y') + "...\n"},
      {"a grid read straight from the window", many_lines + "1.0 zz\n", [] { read_doubles(400002); },
       illegal_report_10, "  in <path>, line 200001, column 5: 1.0 zz\n"},
  };
  for (const auto& c : cases) {
    temp_dir dir;
    const std::string path = dir.file("in.txt");
    if (c.content != "<missing>") write_file(path, c.content);
    std::string context = c.context;
    context.replace(context.find("<path>"), 6, path);
    for (const bool notes : {true, false}) {
      const run_settings settings{.tab_width = 8, .workers = 2, .terminal_notes = notes};
      const terminal_run r = run_on_terminal(test_support::as_guarded_process(
          [&] {
            open_unit(10, path, settings);
            c.statement();
          },
          settings));
      EXPECT_EQ(r.exit_code, 255) << c.name;
      EXPECT_EQ(r.terminal, notes ? c.report + context : c.report) << c.name << (notes ? "" : ", notes off");
    }
  }
}

// A READ that takes more than 8 MiB of a regular file, or of a compressed file's text,
// keeps a progress line on the terminal, rewritten in place and wiped when the
// statement ends. Of a compressed file the figures are its compressed bytes: a small
// one is read whole with the first piece of input (100% at once), a larger one shows
// where its compressed bytes stand.
TEST(TerminalNotes, ProgressLineWhileALargeReadRuns) {
  temp_dir dir;
  const std::size_t count = 2'000'000, compressed_count = 1'000'000;  // 22 MB, 11 MB of text
  std::string grid;
  for (std::size_t i = 0; i < count; ++i) grid += (i % 8 == 7) ? "123456.789\n" : "123456.789 ";
  const std::string compressed_grid = grid.substr(0, compressed_count * 11) + "7\n";
  // A compressed file larger than the decompressor's first piece of input: the values
  // of its first 12 MB compress to a few bytes, the last 300000 (digits of a linear
  // congruential sequence) to more than 1 MiB.
  std::string mixed = grid.substr(0, 1'100'000 * 11);
  std::uint64_t x = 1;
  for (std::size_t i = 0; i < 300'000; ++i) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    char value[16];
    std::snprintf(value, sizeof value, "%06u.%03u%c", static_cast<unsigned>((x >> 33) % 1000000),
                  static_cast<unsigned>((x >> 20) % 1000), i % 8 == 7 ? '\n' : ' ');
    mixed += value;
  }
  struct row {
    std::string name, bytes;
    std::size_t values;
    bool compressed, shown_whole;  // the first line's percent: 100, or below
  };
  std::vector<row> rows{{"grid.txt", grid + "7\n", count, false, false},
                        {"mixed.zst", test_support::compressed_with("zstd -q -c", mixed + "7\n"), 1'400'000, true, false}};
  for (const auto& c : test_support::compressors) {
    rows.push_back({std::string("grid.") + c.name, test_support::compressed_with(c.command, compressed_grid),
                    compressed_count, true, true});
  }
  for (const row& r : rows) {
    write_file(dir.file(r.name), r.bytes);
    for (const bool notes : {true, false}) {
      const run_settings settings{.tab_width = 8, .workers = 2, .terminal_notes = notes};
      const terminal_run t = run_on_terminal(test_support::as_guarded_process(
          [&] {
            open_unit(10, dir.file(r.name), settings);
            if (r.compressed) (void)decompress_unit(10);
            read_doubles(r.values);
            std::int32_t marker = 0;
            read_list_directed(10, {&marker});
            std::printf("%d", marker);
          },
          settings));
      EXPECT_EQ(t.exit_code, 0) << r.name;
      EXPECT_EQ(t.out, "7") << r.name;
      if (!notes) {
        EXPECT_EQ(t.terminal, "") << r.name;
        continue;
      }
      // One or more frames "\r reading grid.txt: ...", then the wipe "\r<blanks>\r".
      const std::string start = "\r reading " + r.name + ": ";
      ASSERT_EQ(t.terminal.rfind(start, 0), 0u) << t.terminal;
      const std::string percent = t.terminal.substr(start.size(), 4);
      EXPECT_EQ(percent == "100%", r.shown_whole) << r.name << ": " << t.terminal;
      EXPECT_EQ(percent.back(), '%') << r.name << ": " << t.terminal;
      EXPECT_NE(t.terminal.find(" MB/s "), std::string::npos) << t.terminal;
      EXPECT_NE(t.terminal.find(" s left"), std::string::npos) << t.terminal;
      EXPECT_EQ(t.terminal.find('\n'), std::string::npos) << t.terminal;
      const std::size_t wipe = t.terminal.rfind('\r', t.terminal.size() - 2);
      ASSERT_NE(wipe, std::string::npos);
      EXPECT_EQ(t.terminal.back(), '\r');
      EXPECT_EQ(t.terminal.substr(wipe + 1, t.terminal.size() - wipe - 2).find_first_not_of(' '), std::string::npos)
          << t.terminal;
      EXPECT_GE(t.terminal.size() - wipe - 2, (" reading " + r.name + ": 100%").size()) << r.name;
    }
  }
}

// The program turns the notes on when its standard error is a terminal.
TEST(TerminalNotes, TheProgramAddsContextOnATerminalOnly) {
  temp_dir dir;
  write_file(dir.file("rhogridmapper.in"), "\n   1\nsi\n");
  const terminal_run r = run_on_terminal(
      [] {
        ::execl(RGM_PROGRAM, RGM_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(122);
      },
      dir.path().string());
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.terminal, eof_report_10 + "  si.xsf did not exist and was created empty\n");
  const test_support::run_result to_file = test_support::run_program(dir.path().string());
  EXPECT_EQ(to_file.err, eof_report_10);
}

// Without a control file the run keeps its report (and leaves the control file created
// empty); on a terminal, or with RHOGRIDMAPPER_NOTES=always, the line of context is
// followed by one that points to the convert command, also for the empty file such a
// run leaves.
TEST(TerminalNotes, NoControlFilePointsToConvert) {
  const std::string convert_line = "  no control file here; to convert files directly: rhogridmapper convert FILE...\n";
  const std::string eof_report_20 =
      test_support::report(test_support::runtime_banner, "Attempt to read past end of file", "READ(UNIT=20");
  const struct {
    const char* what;
    bool empty_file;  // else none
    std::string context;
  } rows[] = {
      {"no control file", false, "  rhogridmapper.in did not exist and was created empty\n" + convert_line},
      {"an empty control file", true, "  in rhogridmapper.in: the file is empty\n" + convert_line},
  };
  for (const auto& r : rows) {
    const auto fresh_directory = [&] {
      auto dir = std::make_unique<temp_dir>();
      if (r.empty_file) write_file(dir->file("rhogridmapper.in"), "");
      return dir;
    };
    const auto on_a_terminal = fresh_directory();
    const terminal_run t = run_on_terminal(
        [] {
          ::execl(RGM_PROGRAM, RGM_PROGRAM, static_cast<char*>(nullptr));
          ::_exit(122);
        },
        on_a_terminal->path().string());
    EXPECT_EQ(t.exit_code, 255) << r.what;
    EXPECT_EQ(t.terminal, eof_report_20 + r.context) << r.what;
    EXPECT_EQ(std::filesystem::file_size(on_a_terminal->file("rhogridmapper.in")), 0u) << r.what;

    for (const bool always : {true, false}) {
      const auto dir = fresh_directory();
      const test_support::run_result to_log = test_support::run_program(
          dir->path().string(), always ? std::vector<std::string>{"RHOGRIDMAPPER_NOTES=always"} : std::vector<std::string>{});
      EXPECT_EQ(to_log.exit_code, 255) << r.what;
      EXPECT_EQ(to_log.err, always ? eof_report_20 + r.context : eof_report_20) << r.what << (always ? ", always" : "");
      EXPECT_EQ(to_log.out, "") << r.what;
      EXPECT_EQ(std::filesystem::file_size(dir->file("rhogridmapper.in")), 0u) << r.what;
    }
  }
}

// Where the standard reading fails on what the extended reading takes, the context line
// is followed by a hint; RHOGRIDMAPPER_NOTES=always writes both to a standard error that
// is no terminal; without it such a standard error gets exactly the report.
TEST(TerminalNotes, HintsAtTheExtendedReading) {
  const std::string grid = " 2 2 2\n 0 0 0\n 1 0 0\n 0 1 0\n 0 0 1\n 1 2 3 4 5 6 7 8\n END_DATAGRID_3D\n";
  const std::string reads_it = "; RHOGRIDMAPPER_XSF=extended reads it\n";
  struct row {
    std::string what, xsf;
    std::vector<std::string> environment;
    std::string report, context;
  } rows[] = {
      {"a block's name for the counts",
       "PRIMCOORD\n 1 1\n14 0 0 0\nBEGIN_BLOCK_DATAGRID_3D\n density\nBEGIN_DATAGRID_3D_density\n" + grid, {},
       illegal_report_10,
       "  in si.xsf, line 5, column 2:  density\n"
       "  the file holds a grid block's name, density, where the grid counts should be" + reads_it},
      {"a symbol for an atomic number", "PRIMCOORD\n 2 1\n14 0 0 0\n ga 0 0 0\n", {}, illegal_report_10,
       "  in si.xsf, line 4, column 2:  ga 0 0 0\n"
       "  the file holds an element symbol, ga, where an atomic number should be" + reads_it},
      {"a molecule", "# CO\nATOMS\n 6 0 0 0\n 8 0 0 1.1\nBEGIN_BLOCK_DATAGRID3D\n g\nDATAGRID_3D_g\n" + grid, {},
       eof_report_10,
       "  in si.xsf: the file ends after line 14\n"
       "  the file holds a molecule, an ATOMS block, and no PRIMCOORD" + reads_it},
      {"a bad position: no hint", "PRIMCOORD\n 1 1\n14 0 x 0\n", {}, illegal_report_10,
       "  in si.xsf, line 3, column 6: 14 0 x 0\n"},
      {"counts that are no numbers after a plain header: no hint", "PRIMCOORD\n 1 1\n14 0 0 0\nDATAGRID_3D\n two\n", {},
       illegal_report_10, "  in si.xsf, line 5, column 2:  two\n"},
      {"a refusal of the extended reading", "PRIMCOORD\n 1 1\n14 0 0 0\n8 0 0 1\nDATAGRID_3D\n" + grid,
       {"RHOGRIDMAPPER_XSF=extended"},
       test_support::report(test_support::runtime_banner, "More atom records than the atom count (1)", "READ(UNIT=10"),
       "  in si.xsf, line 4: 8 0 0 1\n"},
  };
  for (const row& r : rows) {
    temp_dir dir;
    write_file(dir.file("rhogridmapper.in"), "\n   1\nsi\n");
    write_file(dir.file("si.xsf"), r.xsf);
    const terminal_run on_terminal = run_on_terminal(
        [&] {
          for (const std::string& setting : r.environment) ::putenv(const_cast<char*>(setting.c_str()));
          ::execl(RGM_PROGRAM, RGM_PROGRAM, static_cast<char*>(nullptr));
          ::_exit(122);
        },
        dir.path().string());
    EXPECT_EQ(on_terminal.exit_code, 255) << r.what;
    EXPECT_EQ(on_terminal.terminal, r.report + r.context) << r.what;

    std::vector<std::string> always = r.environment;
    always.push_back("RHOGRIDMAPPER_NOTES=always");
    const test_support::run_result to_log = test_support::run_program(dir.path().string(), always);
    EXPECT_EQ(to_log.exit_code, 255) << r.what;
    EXPECT_EQ(to_log.err, r.report + r.context) << r.what;

    const test_support::run_result plain = test_support::run_program(dir.path().string(), r.environment);
    EXPECT_EQ(plain.err, r.report) << r.what;
    EXPECT_EQ(plain.out, to_log.out) << r.what;
  }
}

// A file name that holds escape sequences and bytes above ASCII reaches the terminal
// escaped: the progress line holds only printable ASCII and its CRs, also where its
// 40 bytes of the name end inside a character.
TEST(TerminalNotes, ProgressLineShowsAHostileNameEscaped) {
  temp_dir dir;
  std::string name = "\x1b]0;pwne\x07\x1b[2J";  // 13 bytes
  for (int i = 0; i < 20; ++i) name += "\xc3\xa9";  // the 40th byte is inside a character
  std::string grid;
  for (int i = 0; i < 2'000'000; ++i) grid += "123456.789\n";
  write_file(dir.file(name), grid);
  const run_settings settings{.tab_width = 8, .workers = 2, .terminal_notes = true};
  const terminal_run r = run_on_terminal(test_support::as_guarded_process(
      [&] {
        open_unit(10, dir.file(name), settings);
        read_doubles(2'000'000);
      },
      settings));
  EXPECT_EQ(r.exit_code, 0);
  std::string shown = "\\x1B]0;pwne\\x07\\x1B[2J";
  for (int i = 0; i < 13; ++i) shown += "\\xC3\\xA9";
  EXPECT_EQ(r.terminal.rfind("\r reading " + shown + "\\xC3: ", 0), 0u) << shown_on_terminal(r.terminal);
  for (char c : r.terminal) EXPECT_TRUE(c == '\r' || (c >= ' ' && c <= '~')) << static_cast<int>(c);
}

// Every report starts on a clean line: a progress line on the terminal is wiped before
// the report of a stop signal, of refused memory and of a caller's own text too.
TEST(TerminalNotes, ProgressLineWipedBeforeEveryReport) {
  temp_dir dir;
  write_file(dir.file("big.txt"), std::string(progress_threshold + 4096, '1') + "\n");
  const struct {
    const char* name;
    std::function<void()> failure;
    std::string report;
  } cases[] = {
      {"a stop signal",
       [] {
         std::raise(SIGTERM);
         stop_if_asked(statement_keyword::read, 10);
       },
       test_support::report(test_support::system_banner, "The run was stopped by signal SIGTERM.", "READ(UNIT=10")},
      {"refused memory", [] { fail_run(code::buffer_allocation_failed); },
       test_support::report(test_support::runtime_banner, "Buffer allocation failed")},
      {"the caller's own text", [] { fail_run_with_text("Output file would replace x", statement_keyword::open, 11); },
       test_support::report(test_support::runtime_banner, "Output file would replace x", "OPEN(UNIT=11")},
  };
  const run_settings settings{.tab_width = 8, .workers = 1, .terminal_notes = true};
  for (const auto& c : cases) {
    const terminal_run r = run_on_terminal(test_support::as_guarded_process(
        [&] {
          open_unit(10, dir.file("big.txt"), settings);
          read_progress progress(connected_unit(10), 0);
          progress.advance(progress_threshold + 1);  // the line is shown
          c.failure();
        },
        settings));
    EXPECT_EQ(r.exit_code, 255) << c.name;
    ASSERT_GE(r.terminal.size(), c.report.size()) << c.name;
    const std::size_t report_at = r.terminal.size() - c.report.size();
    EXPECT_EQ(r.terminal.substr(report_at), c.report) << c.name;
    EXPECT_EQ(r.terminal.rfind("\r reading big.txt: ", 0), 0u) << c.name << ": " << r.terminal;
    // The line, then "\r", blanks as wide as it, "\r", then the report.
    const std::size_t wipe = r.terminal.rfind('\r', report_at - 2);
    ASSERT_NE(wipe, std::string::npos) << c.name;
    EXPECT_EQ(r.terminal[report_at - 1], '\r') << c.name;
    EXPECT_EQ(report_at - 2 - wipe, wipe - 1) << c.name << ": " << r.terminal;
    EXPECT_EQ(r.terminal.substr(wipe + 1, report_at - 2 - wipe).find_first_not_of(' '), std::string::npos) << c.name;
  }
}
