// Where the outputs go and what the host refuses about a file: --output-dir made with
// its parents, --beside (each file's outputs in its own directory) and its clash
// refusals, and every failure about a file named after the report, with the host's
// reason. What root may do anyway (write in a read-only directory, read a file of mode
// 000) is refused through the fault plan, in a child of this program.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "convert_support.h"
#include "record_io/host/fault_plan.h"
#include "record_io/host/platform.h"

namespace {

namespace fs = std::filesystem;
using convert_support::read_grid_file;
using convert_support::run_convert;
using convert_support::run_convert_with_faults;
using record_io::platform::fault_plan;
using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

// A cube of one atom, 2 x 2 x 2 points holding `first`, first + 1, ...
std::string small_cube(int first = 1) {
  std::string values;
  for (int i = 0; i < 8; ++i) values += " " + std::to_string(first + i) + ".0";
  return "title\nsecond line\n1 0.0 0.0 0.0\n2 0.5 0 0\n2 0 0.5 0\n2 0 0 0.5\n8 8.0 1.0 1.0 1.0\n" + values + "\n";
}

// A VASP 5 CHGCAR of one Si atom, 2 x 2 x 2 points holding `first`, first + 1, ...
std::string small_chgcar(int first = 1) {
  std::string values;
  for (int i = 0; i < 8; ++i) values += " " + std::to_string(first + i) + ".0" + (i % 5 == 4 ? "\n" : "");
  return "comment\n1.0\n2.0 0 0\n0 2.0 0\n0 0 2.0\nSi\n1\nDirect\n0 0 0\n\n   2   2   2\n" + values + "\n";
}

// A disk that takes `bytes` more bytes of files.
fault_plan disk_full_after(std::int64_t bytes) {
  fault_plan plan;
  plan.disk_full_after_bytes = bytes;
  return plan;
}

fault_plan refuse_open(int error, const std::string& path) {
  fault_plan plan;
  plan.refuse_open_errno = error;
  plan.refuse_open_path = path;
  return plan;
}

const std::string runtime = "? RECORDIO Runtime Error:\n";
const std::string system_error = "? System Error:\n";
const std::string usage = "? usage: rhogridmapper convert [options] FILE...\n";

// Each failure about a file keeps the report's lines and adds one naming the file and
// the host's reason. The refusals of a directory come before anything is written; the
// files refused at their turn keep what they held.
TEST(ConvertFileSystem, EveryFailureAboutAFileNamesIt) {
  std::int64_t atoms_bytes = 0;  // of a.in, for a disk that fills in the grid file
  {
    temp_dir dir;
    write_file(dir.file("a.cube"), small_cube());
    ASSERT_EQ(run_convert(dir, {"a.cube"}).exit_code, 0);
    atoms_bytes = static_cast<std::int64_t>(fs::file_size(dir.file("a.in")));
  }
  struct row {
    const char* name;
    std::function<void(const temp_dir&)> prepare;
    std::vector<std::string> arguments;
    fault_plan plan;
    std::string err;
    bool console_empty;  // refused before anything was written
  } rows[] = {
      {"an input that is a directory", [](const temp_dir& d) { fs::create_directory(d.file("run1")); },
       {"run1"}, {},
       system_error + "? Access Denied.\n? OPEN(UNIT=10,...\n  run1: is a directory, not a file\n", true},
      {"an input that may not be read", nullptr, {"a.cube"},
       [] {
         fault_plan plan;
         plan.refuse_read_errno = EACCES;
         plan.refuse_read_path = "a.cube";
         return plan;
       }(),
       runtime + "? Input file cannot be read: a.cube\n? OPEN(UNIT=10,...\n  a.cube: Permission denied\n", true},
      {"an output directory through a file", [](const temp_dir& d) { write_file(d.file("afile"), "text"); },
       {"--output-dir", "afile/x", "a.cube"}, {},
       runtime + "? Output directory cannot be made: afile/x\n  afile: Not a directory\n", true},
      {"an output directory under one that may not be written",
       [](const temp_dir& d) { fs::create_directory(d.file("ro")); },
       {"--output-dir", "ro/new/deeper", "a.cube"}, refuse_open(EACCES, "ro/new"),
       runtime + "? Output directory cannot be made: ro/new/deeper\n  ro/new: Permission denied\n", true},
      {"an output directory that may not be written", [](const temp_dir& d) { fs::create_directory(d.file("ro")); },
       {"--output-dir", "ro", "a.cube"}, refuse_open(EACCES, "ro"),
       runtime + "? Output directory cannot be written: ro\n  ro: Permission denied\n", true},
      {"a working directory on a read-only file system", nullptr, {"a.cube"}, refuse_open(EROFS, "."),
       runtime + "? Output directory cannot be written: .\n  .: Read-only file system\n", true},
      {"the directory of a later file, with --beside",
       [](const temp_dir& d) {
         fs::create_directory(d.file("r1"));
         write_file(d.file("r1/b.cube"), small_cube());
       },
       {"--beside", "a.cube", "r1/b.cube"}, refuse_open(EACCES, "r1"),
       runtime + "? Output directory cannot be written: r1\n  r1: Permission denied\n", true},
      {"an atoms file that may not be written", [](const temp_dir& d) { write_file(d.file("a.in"), "earlier"); },
       {"a.cube"}, refuse_open(EACCES, "a.in"),
       system_error + "? Access Denied.\n? WRITE(UNIT=11,...\n  a.in: Permission denied\n", false},
      {"a disk that fills in the atoms file", nullptr, {"a.cube"}, disk_full_after(100),
       system_error +
           "? There is not enough space on the disk.\n? CLOSE(UNIT=11,...\n  a.in: No space left on device\n",
       false},
      {"a disk that fills in the grid file", nullptr, {"a.cube"}, disk_full_after(atoms_bytes + 30),
       system_error +
           "? There is not enough space on the disk.\n? WRITE(UNIT=11,...\n  a.data: No space left on device\n",
       false},
  };
  for (const row& r : rows) {
    temp_dir dir;
    write_file(dir.file("a.cube"), small_cube());
    if (r.prepare) r.prepare(dir);
    const auto run = run_convert_with_faults(dir, r.arguments, r.plan);
    EXPECT_EQ(run.exit_code, 255) << r.name;
    EXPECT_EQ(run.err, r.err) << r.name;
    EXPECT_EQ(run.out.empty(), r.console_empty) << r.name << "\n" << run.out;
    // A file that may not be written keeps every byte.
    if (r.plan.refuse_open_path == "a.in") EXPECT_EQ(read_file(dir.file("a.in")), "earlier");
    if (r.console_empty) {
      EXPECT_FALSE(fs::exists(dir.file("a.data"))) << r.name;
      EXPECT_FALSE(fs::exists(dir.file("a.in"))) << r.name;
      EXPECT_FALSE(fs::exists(dir.file("ro/new"))) << r.name;
    }
  }
}

// Another process holds the grid file (a second run writing the same data set): the
// report names it.
TEST(ConvertFileSystem, AGridFileHeldByAnotherProcessIsNamed) {
  temp_dir dir;
  write_file(dir.file("a.cube"), small_cube());
  write_file(dir.file("a.data"), "being written by another run");
  namespace platform = record_io::platform;
  const platform::open_result other = platform::open_read_write(dir.file("a.data").c_str(), true);
  ASSERT_NE(other.handle, platform::invalid_handle);
  ASSERT_EQ(platform::hold_exclusive(other.handle), 0);
  const auto run = run_convert(dir, {"a.cube"});
  (void)platform::close_file(other.handle);
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.err, system_error +
                         "? The process cannot access the file because it is being used by another process.\n"
                         "? WRITE(UNIT=11,...\n  a.data: held by another process\n");
  EXPECT_EQ(read_file(dir.file("a.data")), "being written by another run");
}

// --output-dir is made with its parents; --beside writes each file's outputs in its own
// directory, the same bytes as that file converted alone.
TEST(ConvertFileSystem, OutputsInAMadeDirectoryOrBesideEachFile) {
  temp_dir dir;
  fs::create_directory(dir.file("run1"));
  fs::create_directory(dir.file("run2"));
  write_file(dir.file("run1/CHGCAR"), small_chgcar(1));
  write_file(dir.file("run2/CHGCAR"), small_chgcar(11));

  for (const char* run : {"run1", "run2"}) {
    const std::string made = std::string("alone/") + run + "/deeper";
    const auto alone = run_convert(dir, {"--output-dir", made, std::string(run) + "/CHGCAR"});
    ASSERT_EQ(alone.exit_code, 0) << alone.err;
    EXPECT_EQ(read_grid_file(dir.file(made + "/CHGCAR.data")).values.size(), 8u) << run;
  }
  const auto beside = run_convert(dir, {"--beside", "run1/CHGCAR", "run2/CHGCAR"});
  ASSERT_EQ(beside.exit_code, 0) << beside.err;
  EXPECT_EQ(beside.err, "");
  for (const char* run : {"run1", "run2"}) {
    for (const char* output : {"/CHGCAR.in", "/CHGCAR.data"}) {
      const std::string name = std::string(run) + output;
      EXPECT_EQ(read_file(dir.file(name)), read_file(dir.file(std::string("alone/") + run + "/deeper" + output)))
          << name;
    }
    EXPECT_NE(beside.out.find(std::string("          ") + run + "/CHGCAR.in\r\n"), std::string::npos) << beside.out;
  }
  EXPECT_NE(read_file(dir.file("run1/CHGCAR.data")), read_file(dir.file("run2/CHGCAR.data")));
  EXPECT_FALSE(fs::exists(dir.file("CHGCAR.in")));
}

// Two files that would write one output, an output that is an input, and --beside with
// --output-dir are refused before anything is written, with --beside as without.
TEST(ConvertFileSystem, BesideRefusalsBeforeAnythingIsWritten) {
  temp_dir dir;
  fs::create_directory(dir.file("run1"));
  fs::create_directory(dir.file("run2"));
  write_file(dir.file("run1/CHGCAR"), small_chgcar());
  write_file(dir.file("run2/CHGCAR"), small_chgcar());
  write_file(dir.file("run1/h2o.cube"), small_cube());
  write_file(dir.file("run1/h2o.in"), "an input");
  fs::create_directory_symlink("run1", dir.file("link"));
  struct refusal {
    std::vector<std::string> arguments;
    std::string first_line;
  } cases[] = {
      {{"run1/CHGCAR", "run2/CHGCAR"},
       "'run1/CHGCAR' and 'run2/CHGCAR' would both write CHGCAR.in and CHGCAR.data (--beside writes each file's "
       "outputs in its directory)"},
      {{"--beside", "run1/CHGCAR", "./run1/CHGCAR"},
       "'run1/CHGCAR' and './run1/CHGCAR' would both write run1/CHGCAR.in and run1/CHGCAR.data"},
      {{"--beside", "run1/CHGCAR", "link/CHGCAR"},
       "'run1/CHGCAR' and 'link/CHGCAR' would both write run1/CHGCAR.in and run1/CHGCAR.data"},
      {{"--beside", "run2/CHGCAR", "run1/h2o.cube", "run1/h2o.in"},
       "output run1/h2o.in would replace the input 'run1/h2o.in'"},
      {{"--beside", "--output-dir", "out", "run1/CHGCAR"}, "options --beside and --output-dir exclude each other"},
      {{"--beside=yes", "run1/CHGCAR"}, "option --beside takes no value"},
  };
  for (const refusal& c : cases) {
    const auto r = run_convert(dir, c.arguments);
    EXPECT_EQ(r.exit_code, 255) << c.first_line;
    EXPECT_EQ(r.err, "? rhogridmapper: " + c.first_line + "\n" + usage);
    EXPECT_EQ(r.out, "");
    for (const char* output : {"CHGCAR.in", "run1/CHGCAR.in", "run2/CHGCAR.in", "out"}) {
      EXPECT_FALSE(fs::exists(dir.file(output))) << c.first_line << ": " << output;
    }
    EXPECT_EQ(read_file(dir.file("run1/h2o.in")), "an input");
  }
}

// The batch run adds the same line under its rule for notes: on a terminal, or with
// RHOGRIDMAPPER_NOTES=always; a standard error that is a file otherwise keeps exactly
// the report.
TEST(ConvertFileSystem, TheBatchRunNamesTheFileUnderItsRuleForNotes) {
  struct row {
    const char* control;
    std::string report, context;
  } rows[] = {
      {"nodir/\n   1\nsi\n", system_error + "? The system cannot find the path specified.\n? OPEN(UNIT=10,...\n",
       "  nodir/si.xsf: No such file or directory\n"},
      {"d/\n   1\nsi\n", system_error + "? Access Denied.\n? OPEN(UNIT=11,...\n",
       "  d/si.in: is a directory, not a file\n"},
  };
  for (const row& r : rows) {
    for (const bool notes : {false, true}) {
      temp_dir dir;
      write_file(dir.file("rhogridmapper.in"), r.control);
      fs::create_directory(dir.file("d"));
      write_file(dir.file("d/si.xsf"), read_file(std::string(RGM_SOURCE_DIR) + "/examples/si.xsf"));
      fs::create_directory(dir.file("d/si.in"));
      const auto run = test_support::run_conversion(dir.path().string(),
                                                    notes ? std::vector<std::string>{"RHOGRIDMAPPER_NOTES=always"}
                                                          : std::vector<std::string>{});
      EXPECT_EQ(run.exit_code, 255) << r.control;
      EXPECT_EQ(run.err, notes ? r.report + r.context : r.report) << r.control;
    }
  }
}

}  // namespace
