// Fuzz target: a whole run on an arbitrary structure file, in either reading, at any
// tab width, with or without an element file, with small windows.
//
// The first bytes choose the run and may hold a small element file (whole_run_input.h);
// the rest is the structure file "f.xsf" of a run whose control file
// "rhogridmapper.in" is "\n   1\nf\n" (no prefix, one data set), all written to a
// scratch directory of our own, in which this process works while a run lasts (libFuzzer
// reads its corpus by relative paths in between). The run
// (conversion::run_converter, the body of the program's main) goes in this process; a
// finished run (0) and a reported failure (255) are the expected ends. Sanitizer
// reports, leaks, more than 25 s or 2 GiB (run_fuzzers.sh) are crashes. The directory
// is emptied after each input.
//
// Oracles, each a crash when it fails:
//   - 1 worker and 3 workers: the same console bytes, the same report, the same
//     status, the same atoms file and grid file;
//   - an input for the standard reading in the default dialect (no record the extended
//     reading treats on its own, default_dialect below) that the standard reading
//     converts: the extended reading gives the same bytes everywhere, unless it refuses
//     or labels the input on purpose (refused_on_purpose, labels_on_purpose below).
// Half the mutations keep the structure file's keywords and change one number word
// (whole_run_mutator.h), so that a good share of the inputs still converts.
// At the end of the fuzzing, standard error gets how the inputs were split:
//   ==fuzz== whole_run inputs: 51234 standard, 50877 extended; 25502 with an element file; ...
//   ... 20123 converted in the standard reading, 19876 of them in the default dialect,
//   19001 compared in both readings
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "conversion/run_driver.h"
#include "fuzz/captured_run.h"
#include "fuzz/whole_run_input.h"
#include "fuzz/whole_run_mutator.h"

namespace {

// How many inputs ran each way, printed when the fuzzing ends.
struct input_split {
  unsigned long standard = 0, extended = 0, element_file = 0, width_zero = 0, width_large = 0, standard_converted = 0,
                default_dialect_converted = 0, compared_readings = 0;

  void count(const fuzz::whole_run_input& in) {
    ++(in.extended ? extended : standard);
    if (in.has_element_file) ++element_file;
    if (std::strcmp(in.tab_width, "0") == 0) ++width_zero;
    if (std::strlen(in.tab_width) > 2) ++width_large;
  }
  ~input_split() {
    std::fprintf(stderr,
                 "==fuzz== whole_run inputs: %lu standard, %lu extended; %lu with an element file; "
                 "%lu at tab width 0, %lu at 100000 or more; %lu converted in the standard reading, "
                 "%lu of them in the default dialect, %lu compared in both readings\n",
                 standard, extended, element_file, width_zero, width_large, standard_converted,
                 default_dialect_converted, compared_readings);
  }
};

struct outcome {
  fuzz::captured_run run;
  std::string atoms, grid;
};

// The working directory of the process, moved to the scratch directory while it lives.
class in_scratch_directory {
 public:
  explicit in_scratch_directory(const std::string& directory) : before_(::open(".", O_RDONLY | O_CLOEXEC)) {
    if (before_ < 0 || ::chdir(directory.c_str()) != 0) std::abort();
  }
  ~in_scratch_directory() {
    if (::fchdir(before_) != 0) std::abort();
    ::close(before_);
  }
  in_scratch_directory(const in_scratch_directory&) = delete;
  in_scratch_directory& operator=(const in_scratch_directory&) = delete;

 private:
  int before_;
};

outcome convert(const char* threads, bool extended, const record_io::window_sizes& windows) {
  ::setenv("RHOGRIDMAPPER_THREADS", threads, 1);
  if (extended) {
    ::setenv("RHOGRIDMAPPER_XSF", "extended", 1);
  } else {
    ::unsetenv("RHOGRIDMAPPER_XSF");
  }
  ::unlink("f.in");
  ::unlink("f.data");
  outcome o;
  o.run = fuzz::run_captured([&] { return conversion::run_converter(windows, /*stop_signals=*/false); });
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

// Where the extended reading departs from the standard one on purpose: it refuses more
// grid values or atom records than the counts give, labels an element the built-in
// table lacks with its own symbol, and leaves out atoms numbered 0 or less.
// The extended reading looks past the counted values for more; where the standard one
// stops after them, that look meets the end of the file when what follows the values
// is a last record with no line end, which the record layer reads as the end of file.
bool refused_on_purpose(const outcome& extended, std::string_view structure) {
  const std::string& err = extended.run.err;
  const bool unterminated_end = !structure.empty() && structure.back() != '\n';
  return err.find("More grid values than the counts") != std::string::npos ||
         err.find("More atom records than the atom count") != std::string::npos ||
         (unterminated_end && err.find("Attempt to read past end of file") != std::string::npos);
}

bool labels_on_purpose(const outcome& extended) {
  const std::string& out = extended.run.out;
  return out.find("no minimum radius for atomic number") != std::string::npos ||
         out.find(" left out: atomic number") != std::string::npos;
}

// No record the extended reading treats on its own: no "ATOMS" anywhere, and no record
// holding "BEGIN_BLOCK_DATAGRID" where it or the record after it holds "DATAGRID_3D"
// (there the standard reading's grid scan stops, while the extended one passes over a
// block's first record and its name). CRs are dropped first, as records are read; a
// quote next to a block record could make one value take several records, so such a
// file is left out too.
//   "...BEGIN_BLOCK_DATAGRID3D\n name\n DATAGRID_3D_X\n..."      -> true
//   "...BEGIN_BLOCK_DATAGRID_3D\n name\n BEGIN_DATAGRID_3D_X..."  -> false
bool default_dialect(std::string_view structure) {
  std::string text(structure);
  std::erase(text, '\r');
  constexpr auto npos = std::string::npos;
  if (text.find("ATOMS") != npos) return false;
  if (text.find("BEGIN_BLOCK_DATAGRID") == npos) return true;
  if (text.find_first_of("'\"") != npos) return false;
  std::string_view rest = text;
  bool block_before = false;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    const std::string_view record = rest.substr(0, lf);
    rest.remove_prefix(lf == npos ? rest.size() : lf + 1);
    const bool block = record.find("BEGIN_BLOCK_DATAGRID") != npos;
    const bool grid = record.find("DATAGRID_3D") != npos;
    if ((block || block_before) && grid) return false;
    block_before = block;
  }
  return true;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
  return fuzz::mutate_keeping_keywords(data, size, max_size, seed, LLVMFuzzerMutate);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static input_split split;
  static const std::string directory = [] {
    ::unsetenv("RHOGRIDMAPPER_PHASE_TIMES");
    return std::string(fuzz::scratch_directory());
  }();
  const in_scratch_directory here(directory);
  const fuzz::whole_run_input in = fuzz::decode_whole_run_input(data, size);
  split.count(in);
  fuzz::write_whole_file("rhogridmapper.in", "\n   1\nf\n", 8);
  fuzz::write_whole_file("f.xsf", in.structure.data(), in.structure.size());
  ::setenv("TABSIZE", in.tab_width, 1);
  if (in.has_element_file) {
    fuzz::write_whole_file("f.elements", in.element_file.data(), in.element_file.size());
    ::setenv("RHOGRIDMAPPER_ELEMENTS", "f.elements", 1);
  } else {
    ::unsetenv("RHOGRIDMAPPER_ELEMENTS");
  }

  const outcome alone = convert("1", in.extended, in.windows);
  expect_same("1 worker and 3", alone, convert("3", in.extended, in.windows));
  if (!in.extended && alone.run.status == 0) ++split.standard_converted;
  if (!in.extended && alone.run.status == 0 && default_dialect(in.structure)) {
    ++split.default_dialect_converted;
    const outcome extended = convert("1", true, in.windows);
    if (!(extended.run.status != 0 && refused_on_purpose(extended, in.structure)) && !labels_on_purpose(extended)) {
      ++split.compared_readings;
      expect_same("standard and extended reading", alone, extended);
    }
  }
  fuzz::empty_directory(directory.c_str());
  return 0;
}
