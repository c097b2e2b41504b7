// The program's arguments: --help and --version answer on standard output, anything
// else is refused on standard error; neither runs a conversion nor touches a file,
// whether or not a control file is present.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>
#include <map>
#include <regex>
#include <vector>

#include "test_support.h"

using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

namespace {

test_support::run_result run_with_arguments(const std::string& directory, const std::vector<std::string>& arguments) {
  return test_support::run_in_child(
      [&] {
        std::vector<char*> argv{const_cast<char*>(RGM_PROGRAM)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(RGM_PROGRAM, argv.data());
        ::_exit(122);
      },
      directory);
}

// Every file of the directory with its bytes.
std::map<std::string, std::string> contents(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    files[entry.path().lexically_relative(dir).string()] = entry.is_regular_file() ? read_file(entry.path().string()) : "";
  }
  return files;
}

std::string refusal(const std::string& first_line) {
  return "? rhogridmapper: " + first_line + "\n? usage: rhogridmapper [--help | --version | convert [options] FILE...]\n";
}

}  // namespace

TEST(CommandLine, AnswersOrRefusesWithoutTouchingAFile) {
  struct row {
    std::vector<std::string> arguments;
    int status;
    std::string first_line;  // pattern of the first line of standard output; "" for none
    bool more_lines;         // standard output goes on after it
    std::string err;
  } rows[] = {
      {{"--help"}, 0, "usage: rhogridmapper \\[--help \\| --version\\]", true, ""},
      {{"--version"}, 0, "rhogridmapper [0-9]+\\.[0-9]+\\.[0-9]+( \\(commit [0-9a-f]+\\))?", false, ""},
      {{"--frobnicate"}, 255, "", false, refusal("unknown argument '--frobnicate'")},
      {{"-h"}, 255, "", false, refusal("unknown argument '-h'")},
      {{""}, 255, "", false, refusal("unknown argument ''")},
      {{"--help", "extra"}, 255, "", false, refusal("unexpected argument 'extra'")},
      {{"--version", "--help"}, 255, "", false, refusal("unexpected argument '--help'")},
      {{"si", "--help"}, 255, "", false, refusal("unknown argument 'si'")},
      // Control bytes and bytes above ASCII never reach the terminal as they are.
      {{"\x1b]0;title\x07\x1b[2J\t\xc3\xa9"}, 255, "", false,
       refusal("unknown argument '\\x1B]0;title\\x07\\x1B[2J\\t\\xC3\\xA9'")},
  };
  const std::string cubic =
      "PRIMCOORD\n 1 1\n14 0 0 0\nDATAGRID_3D\n 2 2 2\n 0 0 0\n 1 0 0\n 0 1 0\n 0 0 1\n 1 1 1 1 1 1 1 1\n";
  for (bool control_file : {false, true}) {
    for (const row& r : rows) {
      const std::string label = std::string(control_file ? "control file, " : "empty directory, ") + r.arguments[0];
      temp_dir dir;
      if (control_file) {
        write_file(dir.file("rhogridmapper.in"), "\n   1\nsi\n");
        write_file(dir.file("si.xsf"), cubic);
        write_file(dir.file("si.in"), "earlier atoms file\n");
        write_file(dir.file("si.data"), "earlier grid file\n");
      }
      const auto before = contents(dir.path());
      auto result = run_with_arguments(dir.path().string(), r.arguments);
      EXPECT_EQ(result.exit_code, r.status) << label;
      const std::size_t end = result.out.find('\n');
      const std::string first = result.out.substr(0, end);
      if (r.first_line.empty()) {
        EXPECT_EQ(result.out, "") << label;
      } else {
        EXPECT_TRUE(end != std::string::npos && std::regex_match(first, std::regex(r.first_line))) << label << ":\n"
                                                                                                   << result.out;
        EXPECT_EQ(result.out.size() > end + 1, r.more_lines) << label << ":\n" << result.out;
      }
      EXPECT_EQ(result.err, r.err) << label;
      EXPECT_EQ(contents(dir.path()), before) << label;
    }
  }
}

// An answer that cannot be written (a full device, a closed standard output) is
// reported as a refused console write of the run is, with status 255.
TEST(CommandLine, AnAnswerThatCannotBeWrittenIsReported) {
  const std::string full =
      test_support::report(test_support::system_banner, "There is not enough space on the disk.", "WRITE(UNIT=*");
  const std::string closed =
      test_support::report(test_support::system_banner, "Bad file descriptor", "WRITE(UNIT=*");
  struct row {
    std::vector<const char*> request;
    bool closed;  // standard output closed; else /dev/full
    std::string err;
  } rows[] = {
      {{"--help"}, false, full},
      {{"--version"}, false, full},
      {{"convert", "--help"}, false, full},
      {{"--help"}, true, closed},
      {{"--version"}, true, closed},
      {{"convert", "--help"}, true, closed},
  };
  for (const row& r : rows) {
    const std::string label = std::string(r.request.back()) + (r.request.size() > 1 ? " of convert" : "") +
                              (r.closed ? ", closed" : ", /dev/full");
    temp_dir dir;
    auto result = test_support::run_in_child([&] {
      if (r.closed) {
        ::close(1);
      } else if (::dup2(::open("/dev/full", O_WRONLY), 1) < 0) {
        ::_exit(123);
      }
      std::vector<char*> argv{const_cast<char*>(RGM_PROGRAM)};
      for (const char* a : r.request) argv.push_back(const_cast<char*>(a));
      argv.push_back(nullptr);
      ::execv(RGM_PROGRAM, argv.data());
      ::_exit(122);
    });
    EXPECT_EQ(result.exit_code, 255) << label;
    EXPECT_EQ(result.err, r.err) << label;
  }
}

// The usage text names every part of the control file, every setting the program
// reads from the environment, and the convert command with every option.
TEST(CommandLine, HelpNamesTheControlFileAndEverySetting) {
  temp_dir dir;
  auto result = run_with_arguments(dir.path().string(), {"--help"});
  for (const char* word : {"rhogridmapper.in", "prefix", "number of data sets", "base name", ".xsf", ".in", ".data",
                           "TABSIZE", "RHOGRIDMAPPER_THREADS", "RHOGRIDMAPPER_PHASE_TIMES", "RHOGRIDMAPPER_XSF",
                           "RHOGRIDMAPPER_ELEMENTS", "RHOGRIDMAPPER_NOTES", "rhogridmapper convert [options] FILE...",
                           "--output-dir", "--value", "--repeated-planes", "--elements", "--block", "--values",
                           "--keep-going", "--beside"}) {
    EXPECT_NE(result.out.find(word), std::string::npos) << word;
  }
}
