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
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "record_io/formatted_input.h"
#include "record_io/list_directed_input.h"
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

// The line after the report names the file, the line and the start of the record the
// statement was taking.
TEST(TerminalNotes, ContextAfterAFailedRead) {
  std::string many_lines;
  for (int i = 0; i < 200000; ++i) many_lines += "1.0 2.0\n";
  const std::string long_record = std::string(100, 'y') + " 1\n";
  const struct {
    const char* name;
    std::string content;  // "<missing>": no file before the open
    std::function<void()> statement;
    const std::string& report;
    std::string context;  // "<path>" stands for the file's path
  } cases[] = {
      {"illegal value", "1.5 2.5\n\n1.5 x3\n", [] { read_doubles(4); }, illegal_report_10,
       "  in <path>, line 3: 1.5 x3\n"},
      {"values missing", "1 2\n", [] { read_integers(3); }, eof_report_10, "  in <path>: the file ends after line 1\n"},
      {"a last line without LF", "1 2\n3", [] { read_integers(4); }, eof_report_10, "  in <path>, line 2: 3\n"},
      {"an empty file", "", [] { read_integers(1); }, eof_report_10, "  in <path>: the file is empty\n"},
      {"a missing file", "<missing>", [] { read_integers(1); }, eof_report_10,
       "  <path> did not exist and was created empty\n"},
      {"control characters shown", "12\n\x01\t7\r\n", read_i4_twice, illegal_report_10,
       "  in <path>, line 2: \\x01\\t7\\r\n"},
      {"a long record cut", long_record, [] { read_integers(1); }, illegal_report_10,
       "  in <path>, line 1: " + std::string(60, 'y') + "...\n"},
      {"a grid read straight from the window", many_lines + "1.0 zz\n", [] { read_doubles(400002); },
       illegal_report_10, "  in <path>, line 200001: 1.0 zz\n"},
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

// A READ that takes more than 8 MiB of a regular file keeps a progress line on the
// terminal, rewritten in place and wiped when the statement ends.
TEST(TerminalNotes, ProgressLineWhileALargeReadRuns) {
  temp_dir dir;
  std::string grid;
  const std::size_t count = 2'000'000;
  for (std::size_t i = 0; i < count; ++i) grid += (i % 8 == 7) ? "123456.789\n" : "123456.789 ";
  write_file(dir.file("grid.txt"), grid + "7\n");
  for (const bool notes : {true, false}) {
    const run_settings settings{.tab_width = 8, .workers = 2, .terminal_notes = notes};
    const terminal_run r = run_on_terminal(test_support::as_guarded_process(
        [&] {
          open_unit(10, dir.file("grid.txt"), settings);
          read_doubles(count);
          std::int32_t marker = 0;
          read_list_directed(10, {&marker});
          std::printf("%d", marker);
        },
        settings));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "7");
    if (!notes) {
      EXPECT_EQ(r.terminal, "");
      continue;
    }
    // One or more frames "\r reading grid.txt: ...", then the wipe "\r<blanks>\r".
    EXPECT_EQ(r.terminal.rfind("\r reading grid.txt: ", 0), 0u) << r.terminal;
    EXPECT_NE(r.terminal.find("% "), std::string::npos) << r.terminal;
    EXPECT_NE(r.terminal.find(" MB/s "), std::string::npos) << r.terminal;
    EXPECT_NE(r.terminal.find(" s left"), std::string::npos) << r.terminal;
    EXPECT_EQ(r.terminal.find('\n'), std::string::npos) << r.terminal;
    const std::size_t wipe = r.terminal.rfind('\r', r.terminal.size() - 2);
    ASSERT_NE(wipe, std::string::npos);
    EXPECT_EQ(r.terminal.back(), '\r');
    EXPECT_EQ(r.terminal.substr(wipe + 1, r.terminal.size() - wipe - 2).find_first_not_of(' '), std::string::npos)
        << r.terminal;
    EXPECT_GE(r.terminal.size() - wipe - 2, std::string(" reading grid.txt: 100%").size());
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
