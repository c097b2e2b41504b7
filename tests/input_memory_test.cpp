// Memory a READ statement may take: only what it keeps (a character value, the columns
// a field reads, the first values of a record) and the unit's input window, however
// long its records, however wide their TABs. Each case runs in a child (the peak
// resident memory of a process is what is measured), from the moment its statements
// start.
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "record_io/formatted_input.h"
#include "record_io/list_directed_input.h"
#include "record_io/record_values.h"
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

struct measured_run {
  int exit_code = -1;
  std::string out, err;
  long growth_kb = 0;  // peak resident memory while the body ran, above what it started with
};

long resident_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return -1;
}

// Runs `body` as a run of its own in a child (the peak of a process is what is
// measured): the peak is taken again from where the statements start, and read when
// they have ended.
measured_run run_measured(const std::function<void()>& body, const run_settings& settings) {
  temp_dir capture;
  const std::string start_path = capture.file("start"), peak_path = capture.file("peak");
  const test_support::run_result ended = test_support::run_in_child([&] {
    {
      std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
      std::ofstream(start_path) << resident_kb("VmRSS:");
    }
    const int status = run_guarded(settings, [&](const run_settings&) { body(); });
    std::ofstream(peak_path) << resident_kb("VmHWM:");
    std::fflush(nullptr);
    ::_exit(status);
  });
  measured_run r;
  r.exit_code = ended.exit_code;
  r.out = ended.out;
  r.err = ended.err;
  const std::string start = read_file(start_path), peak = read_file(peak_path);
  r.growth_kb = (peak.empty() ? 0 : std::stol(peak)) - (start.empty() ? 0 : std::stol(start));
  return r;
}

// The input window (4 MiB) and a little more; a record or value held whole would take
// far more in every case below.
constexpr long bound_kb = 24 * 1024;
constexpr std::size_t big = 40u * 1024 * 1024;


struct memory_case {
  const char* name;
  int tab_width;
  std::function<void(const std::string& path)> make_file;
  std::function<void()> statements;  // on unit 10; print what they read
  std::string out;
  const std::string* err = nullptr;
};

void print_characters(std::span<const char> chars) {
  std::string shown(chars.begin(), chars.end());
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  std::printf("[%s]", shown.c_str());
}

}  // namespace

TEST(InputMemory, LongRecordsAndWideTabsCostOnlyWhatIsKept) {
  const auto text = [](std::string content) { return [content](const std::string& path) { write_file(path, content); }; };
  const auto a100 = [] {
    char name[100];
    read_formatted(10, "(a)", {std::span<char>(name)});
    print_characters(name);
  };
  const auto word256 = [] {
    char word[256];
    read_list_directed(10, {std::span<char>(word)});
    print_characters(word);
  };
  const auto integer = [] {
    std::int32_t n = 99;
    read_list_directed(10, {&n});
    std::printf("%d", n);
  };
  const auto four_values = [] {
    const std::string_view kept = read_record_values(10, 4);
    std::printf("[%.*s]", static_cast<int>(kept.size()), kept.data());
  };
  const memory_case cases[] = {
      {"(a) of a record of TABs", 8, text(std::string(big, '\t') + "x\nnext\n"),
       [&] { a100(); a100(); }, "[][next]"},
      {"(i4) after the widest TABs", INT_MAX, text(std::string(64, '\t') + "12\n7\n"),
       [] {
         std::int32_t n = 99, m = 99;
         read_formatted(10, "(i4)", {&n});
         read_formatted(10, "(i4)", {&m});
         std::printf("%d %d", n, m);
       },
       "0 7"},
      {"(a) of a record longer than the window", 8, text(std::string(big, 'r') + "\n\tz\n"),
       [&] { a100(); a100(); },
       "[" + std::string(100, 'r') + "][        z]"},
      {"a word longer than the window", 8, text(std::string(big, 'w') + " 5\n7\n"),
       [&] { word256(); integer(); }, "[" + std::string(256, 'w') + "]7"},
      {"blanks and TABs before a word", 8, text(std::string(big, '\t') + std::string(big / 4, ' ') + "PRIMCOORD 1\n7\n"),
       [&] { word256(); integer(); }, "[PRIMCOORD]7"},
      {"a quoted value of the widest TABs", INT_MAX, text("'" + std::string(64, '\t') + "x' 5\n7\n"),
       [&] { word256(); integer(); }, "[]7"},
      {"first values of a record of TABs", 8, text("6" + std::string(big, '\t') + "1 2 3\n7\n"),
       [&] { four_values(); integer(); }, "[6 1 2 3]7"},
      {"first values among the widest TABs", INT_MAX, text(std::string(64, '\t') + "6\t1\t2\t3\n7\n"),
       [&] { four_values(); integer(); }, "[6 1 2 3]7"},
      {"first values of a record longer than the window", 8, text("6 1 2 3 " + std::string(big, 'r') + "\n7\n"),
       [&] { four_values(); integer(); }, "[6 1 2 3]7"},
      {"NUL bytes without a line end", 8,
       [](const std::string& path) {
         write_file(path, "");
         std::filesystem::resize_file(path, big);  // sparse: cheap to write, read as zeros
       },
       [&] { word256(); }, "", &eof_report_10},
  };
  for (const memory_case& c : cases) {
    temp_dir dir;
    const std::string path = dir.file("in.txt");
    c.make_file(path);
    const run_settings settings{.tab_width = c.tab_width, .workers = 1};
    const measured_run r = run_measured(
        [&] {
          open_unit(10, path, settings);
          c.statements();
          close_unit(10);
        },
        settings);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err ? *c.err : "") << c.name;
    EXPECT_EQ(r.exit_code, c.err ? 255 : 0) << c.name;
    EXPECT_LT(r.growth_kb, bound_kb) << c.name;
  }
}
