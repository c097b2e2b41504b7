// The grid file filled in its own pages: the density array lies in an unnamed file made
// beside the .data name, which the grid-file step completes and renames over the name.
// Whatever path a run takes (that file, or the records written through the unit when
// the host refuses it or the name is no plain file of this user), every output byte,
// the console, the reports and what the directory holds afterwards are the same.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>

#include "conversion/convert_command.h"
#include "conversion/run_driver.h"
#include "compressed_files.h"
#include "record_io/host/fault_plan.h"
#include "test_support.h"

namespace {

using test_support::read_file;
using test_support::run_result;
using test_support::temp_dir;
using test_support::write_file;

// A conversion as a process of its own in `dir`: the batch run for no arguments, else
// `convert` with them. refused: the errno with which the host refuses the unnamed file
// (0: not refused); limit: a file size limit for the process; pages_refused: the host
// makes no pages present ahead of the stores (as a kernel without the request).
run_result convert_in(const temp_dir& dir, const std::vector<std::string>& arguments, int refused = 0,
                      rlim_t limit = RLIM_INFINITY, bool pages_refused = false) {
  return test_support::run_in_child(
      [&] {
        const rlimit l{limit, limit};
        if (limit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &l) != 0) ::_exit(123);
        record_io::platform::faults().refuse_mapped_file_errno = refused;
        record_io::platform::faults().refuse_page_population = pages_refused;
        std::vector<const char*> argv;
        for (const std::string& a : arguments) argv.push_back(a.c_str());
        const int status = arguments.empty() ? conversion::run_converter() : conversion::run_convert_command(argv);
        std::fflush(nullptr);
        ::_exit(status);
      },
      dir.path().string());
}

// What a directory holds: each name with its kind and bytes (a link: where it leads).
std::map<std::string, std::string> listing(const temp_dir& dir) {
  std::map<std::string, std::string> held;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      held[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      held[name] = read_file(entry.path().string());
    } else {
      held[name] = "other";
    }
  }
  return held;
}

ino_t file_number(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct input_case {
  const char* label;
  std::vector<std::string> arguments;  // after "convert"; none: the batch run
  std::string data;                    // the grid file's name
  std::vector<std::string> written;    // the input files: name, bytes
};

void prepare(const temp_dir& dir, const input_case& c) {
  for (std::size_t i = 0; i + 1 < c.written.size(); i += 2) write_file(dir.file(c.written[i]), c.written[i + 1]);
}

// Grids of 81 x 81 x 81 points: an array of 4 MiB and more, which the file's pages take.
constexpr int n = 81;
std::string grid_values(int per_line) {
  std::string text;
  for (int i = 0; i < n * n * n; ++i) {
    text += " " + std::to_string(0.5 + (i % 977) * 0.001);
    if ((i + 1) % per_line == 0) text += "\n";
  }
  return text + "\n";
}
const std::string counts = " " + std::to_string(n) + " " + std::to_string(n) + " " + std::to_string(n) + "\n";

std::string xsf(const std::string& values) {
  return "CRYSTAL\nPRIMVEC\n 5.43 0 0\n 0 5.43 0\n 0 0 5.43\nPRIMCOORD\n 1 1\n14 1.0 2.0 3.0\n"
         "BEGIN_BLOCK_DATAGRID3D\n g\n DATAGRID_3D_DENSITY\n" + counts + " 0 0 0\n 5.43 0 0\n 0 5.43 0\n 0 0 5.43\n" +
         values + " END_DATAGRID_3D\nEND_BLOCK_DATAGRID3D\n";
}
const std::string batch = "\n   1\nsi\n";
const std::string si_xsf = xsf(grid_values(6));
const std::string chgcar =
    "comment\n1.0\n 4.0 0 0\n 0 4.0 0\n 0 0 4.0\nSi\n1\nDirect\n0 0 0\n\n" + counts + grid_values(5);
const std::string cube = "title\ncomment\n    1    0.000000    0.000000    0.000000\n" + std::to_string(n) +
                         "    0.200000    0.000000    0.000000\n" + std::to_string(n) +
                         "    0.000000    0.200000    0.000000\n" + std::to_string(n) +
                         "    0.000000    0.000000    0.200000\n   14   14.000000    0.000000    0.000000    0.000000\n" +
                         grid_values(6);

const std::vector<input_case>& inputs() {
  static const std::vector<input_case> cases = {
      {"XSF, the batch run", {}, "si.data", {"rhogridmapper.in", batch, "si.xsf", si_xsf}},
      // Values stop at a slash: the rest read as 0.0.
      {"XSF with values after a slash", {}, "si.data", {"rhogridmapper.in", batch, "si.xsf", xsf(" 0.5 , 0.25 1.5 /\n")}},
      {"CHGCAR", {"CHGCAR"}, "CHGCAR.data", {"CHGCAR", chgcar}},
      {"gzipped CHGCAR", {"CHGCAR.gz"}, "CHGCAR.data", {"CHGCAR.gz", test_support::compressed_with("gzip -c -n", chgcar)}},
      {"cube", {"da.cube"}, "da.data", {"da.cube", cube}},
  };
  return cases;
}

}  // namespace

// Each input converted over a grid file of an earlier run, with the unnamed file, with
// the host refusing it, and with the file but no pages made present ahead: the same
// outputs, console and directory; the file with the name is a new one unless refused.
TEST(GridFileInPlace, SameOutputsWithTheFileMadeAheadOrRefused) {
  struct way {
    const char* label;
    int refused;
    bool pages_refused;
  } ways[] = {{"file made ahead", 0, false}, {"file refused", EOPNOTSUPP, false}, {"no pages ahead", 0, true}};
  for (const input_case& c : inputs()) {
    run_result runs[3];
    std::map<std::string, std::string> held[3];
    bool renewed[3];
    for (int w = 0; w < 3; ++w) {
      temp_dir dir;
      prepare(dir, c);
      write_file(dir.file(c.data), "grid file of an earlier run");
      const ino_t before = file_number(dir.file(c.data));
      runs[w] = convert_in(dir, c.arguments, ways[w].refused, RLIM_INFINITY, ways[w].pages_refused);
      held[w] = listing(dir);
      renewed[w] = file_number(dir.file(c.data)) != before;
    }
    EXPECT_EQ(runs[0].exit_code, 0) << c.label << runs[0].err;
    for (int w = 1; w < 3; ++w) {
      EXPECT_EQ(runs[0].out, runs[w].out) << c.label << ", " << ways[w].label;
      EXPECT_EQ(runs[0].err, runs[w].err) << c.label << ", " << ways[w].label;
      EXPECT_TRUE(held[0] == held[w]) << c.label << ", " << ways[w].label;
      EXPECT_EQ(renewed[w], ways[w].refused == 0) << c.label << ", " << ways[w].label;
    }
    EXPECT_EQ(held[0][c.data].size(), runs[0].exit_code == 0 ? held[1][c.data].size() : 0) << c.label;
    EXPECT_TRUE(renewed[0]) << c.label << ": the unnamed file did not take the name";
  }
}

// A .data name that is no plain file of this user keeps what it is: a symbolic link
// stays one and its target gets the records, a second link sees them too, a file with
// an attribute a new file would lack, or of another owner, stays that file. A plain file with other permission bits is replaced by a file
// with those bits.
TEST(GridFileInPlace, WhatTheNameLeadsToIsKept) {
  const input_case& xsf = inputs()[0];
  temp_dir plain;
  prepare(plain, xsf);
  ASSERT_EQ(convert_in(plain, {}).exit_code, 0);
  const std::string grid = read_file(plain.file("si.data"));
  ASSERT_EQ(grid.size(), 156u + 8 * 80 * 80 * 80);

  struct row {
    const char* label;
    std::function<void(const temp_dir&)> arrange;
    bool renewed;
    std::string also_holding_the_grid;  // another name that must hold the records
    mode_t mode;
    uid_t owner;  // 0: this user
  } rows[] = {
      {"symbolic link", [](const temp_dir& d) {
         write_file(d.file("target.data"), "old");
         ASSERT_EQ(::symlink("target.data", d.file("si.data").c_str()), 0);
       }, false, "target.data", 0644, 0},
      {"dangling symbolic link", [](const temp_dir& d) {
         ASSERT_EQ(::symlink("made.data", d.file("si.data").c_str()), 0);
       }, false, "made.data", 0, 0},
      {"second link", [](const temp_dir& d) {
         write_file(d.file("si.data"), "old");
         ASSERT_EQ(::link(d.file("si.data").c_str(), d.file("other.data").c_str()), 0);
       }, false, "other.data", 0644, 0},
      {"other permission bits", [](const temp_dir& d) {
         write_file(d.file("si.data"), "old");
         ASSERT_EQ(::chmod(d.file("si.data").c_str(), 0604), 0);
       }, true, "", 0604, 0},
      {"an attribute of the user's", [](const temp_dir& d) {
         write_file(d.file("si.data"), "old");
         ASSERT_EQ(::setxattr(d.file("si.data").c_str(), "user.origin", "run 7", 5, 0), 0);
       }, false, "", 0644, 0},
      {"another owner", [](const temp_dir& d) {
         write_file(d.file("si.data"), "old");
         ASSERT_EQ(::chown(d.file("si.data").c_str(), 4321, 4321), 0);
       }, false, "", 0644, 4321},
  };
  for (const row& r : rows) {
    if (r.owner != 0 && ::geteuid() != 0) continue;  // only the superuser gives a file away
    temp_dir dir;
    prepare(dir, xsf);
    r.arrange(dir);
    const ino_t before = file_number(dir.file("si.data"));
    const run_result run = convert_in(dir, {});
    EXPECT_EQ(run.exit_code, 0) << r.label << run.err;
    EXPECT_TRUE(read_file(dir.file("si.data")) == grid) << r.label;
    if (!r.also_holding_the_grid.empty()) {
      EXPECT_TRUE(read_file(dir.file(r.also_holding_the_grid)) == grid) << r.label;
    }
    EXPECT_EQ(file_number(dir.file("si.data")) != before, r.renewed) << r.label;
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("si.data").c_str(), &st), 0) << r.label;
    if (r.mode != 0) {
      EXPECT_EQ(st.st_mode & 07777, r.mode) << r.label;
    }
    EXPECT_EQ(st.st_uid, r.owner != 0 ? r.owner : ::geteuid()) << r.label;
    // The inputs, si.in, si.data and the other name: no temporary name left.
    EXPECT_EQ(listing(dir).size(), 4u + !r.also_holding_the_grid.empty()) << r.label;
  }
}

// A file size limit at the grid file's length: the unnamed file, no longer than the
// grid file's records, fits and takes the name; a byte less and the run ends as it does
// when the file cannot be made (memory of its own), nothing else left.
TEST(GridFileInPlace, SizeLimitAtTheGridFile) {
  const input_case& xsf = inputs()[0];
  temp_dir plain;
  prepare(plain, xsf);
  ASSERT_EQ(convert_in(plain, {}).exit_code, 0);
  const rlim_t length = 156 + 8 * 80 * 80 * 80;  // 4096156 bytes
  ASSERT_EQ(read_file(plain.file("si.data")).size(), length);

  temp_dir dir;
  prepare(dir, xsf);
  write_file(dir.file("si.data"), "old");
  const ino_t before = file_number(dir.file("si.data"));
  const run_result run = convert_in(dir, {}, 0, length);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(listing(dir) == listing(plain));
  EXPECT_NE(file_number(dir.file("si.data")), before);

  run_result short_runs[2];
  std::map<std::string, std::string> held[2];
  for (int refused = 0; refused < 2; ++refused) {
    temp_dir d;
    prepare(d, xsf);
    write_file(d.file("si.data"), "old");
    short_runs[refused] = convert_in(d, {}, refused ? EOPNOTSUPP : 0, length - 1);
    held[refused] = listing(d);
  }
  EXPECT_NE(short_runs[0].exit_code, 0);
  EXPECT_EQ(short_runs[0].exit_code, short_runs[1].exit_code);
  EXPECT_EQ(short_runs[0].out, short_runs[1].out);
  EXPECT_EQ(short_runs[0].err, short_runs[1].err);
  EXPECT_TRUE(held[0] == held[1]);
}

// A read that fails after the unnamed file was made: the run ends as it would without
// it (the report, the grid file of an earlier run removed), and nothing else is left.
TEST(GridFileInPlace, FailedReadLeavesWhatItLeftBefore) {
  const std::string cut = si_xsf.substr(0, si_xsf.size() / 2);
  struct row {
    const char* label;
    std::string xsf;
  } rows[] = {{"values cut short", cut}, {"a value not a number", [&] {
                                            std::string bad = si_xsf;
                                            bad.replace(bad.size() / 2, 4, " x  ");
                                            return bad;
                                          }()}};
  for (const row& r : rows) {
    run_result runs[2];
    std::map<std::string, std::string> held[2];
    for (int refused = 0; refused < 2; ++refused) {
      temp_dir dir;
      write_file(dir.file("rhogridmapper.in"), batch);
      write_file(dir.file("si.xsf"), r.xsf);
      write_file(dir.file("si.data"), "grid file of an earlier run");
      runs[refused] = convert_in(dir, {}, refused ? EOPNOTSUPP : 0);
      held[refused] = listing(dir);
    }
    EXPECT_EQ(runs[0].exit_code, 255) << r.label;
    EXPECT_EQ(runs[0].out, runs[1].out) << r.label;
    EXPECT_EQ(runs[0].err, runs[1].err) << r.label;
    EXPECT_TRUE(held[0] == held[1]) << r.label;
    EXPECT_EQ(held[0].count("si.data"), 0u) << r.label;
  }
}
