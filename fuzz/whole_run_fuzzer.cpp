// Fuzz target: a whole run on an arbitrary structure file.
//
// The bytes are the structure file "f.xsf" of a run whose control file
// "rhogridmapper.in" is "\n   1\nf\n" (no prefix, one data set), both written to a
// scratch directory of our own, in which this process works. The run
// (conversion::run_converter, the body of the program's main) goes in this process,
// with the default tab width; a finished run (0) and a reported failure (255) are the
// expected ends. Sanitizer reports, leaks, more than 25 s (run_fuzzers.sh) or 2 GiB
// are crashes. The directory is emptied after each input.
//
// Oracles, each a crash when it fails:
//   - 1 worker and 3 workers: the same console bytes, the same report, the same
//     status, the same atoms file and grid file;
//   - default-dialect input (no record the extended reading treats on its own: no
//     "ATOMS", no "BEGIN_BLOCK_DATAGRID") that the standard reading converts: the
//     extended reading gives the same bytes everywhere.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "conversion/run_driver.h"
#include "fuzz/captured_run.h"

namespace {

struct outcome {
  fuzz::captured_run run;
  std::string atoms, grid;
};

outcome convert(const char* threads, const char* reading) {
  ::setenv("RHOGRIDMAPPER_THREADS", threads, 1);
  if (reading != nullptr) {
    ::setenv("RHOGRIDMAPPER_XSF", reading, 1);
  } else {
    ::unsetenv("RHOGRIDMAPPER_XSF");
  }
  ::unlink("f.in");
  ::unlink("f.data");
  outcome o;
  o.run = fuzz::run_captured([] { return conversion::run_converter(); });
  o.atoms = fuzz::read_whole_file("f.in");
  o.grid = fuzz::read_whole_file("f.data");
  return o;
}

void expect_same(const char* oracle, const outcome& a, const outcome& b) {
  const std::string what = oracle;
  if (a.run.status != b.run.status) fuzz::disagreement((what + ": status").c_str(), a.run.err, b.run.err);
  if (a.run.out != b.run.out) fuzz::disagreement((what + ": console").c_str(), a.run.out, b.run.out);
  if (a.run.err != b.run.err) fuzz::disagreement((what + ": report").c_str(), a.run.err, b.run.err);
  if (a.atoms != b.atoms) fuzz::disagreement((what + ": atoms file").c_str(), a.atoms, b.atoms);
  if (a.grid != b.grid) fuzz::disagreement((what + ": grid file").c_str(), a.grid, b.grid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string directory = [] {
    const std::string d = fuzz::scratch_directory();
    if (::chdir(d.c_str()) != 0) std::abort();
    ::unsetenv("TABSIZE");
    ::unsetenv("RHOGRIDMAPPER_PHASE_TIMES");
    ::unsetenv("RHOGRIDMAPPER_ELEMENTS");
    return d;
  }();
  static constexpr char control[] = "\n   1\nf\n";
  fuzz::write_whole_file("rhogridmapper.in", control, sizeof control - 1);
  fuzz::write_whole_file("f.xsf", data, size);

  const outcome alone = convert("1", nullptr);
  expect_same("1 worker and 3", alone, convert("3", nullptr));
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (alone.run.status == 0 && bytes.find("ATOMS") == std::string_view::npos &&
      bytes.find("BEGIN_BLOCK_DATAGRID") == std::string_view::npos) {
    expect_same("standard and extended reading", alone, convert("1", "extended"));
  }
  fuzz::empty_directory(directory.c_str());
  return 0;
}
