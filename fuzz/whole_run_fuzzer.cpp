// Fuzz target: a whole run on an arbitrary structure file, in either reading, at any
// tab width, with or without an element file.
//
// The first bytes choose the run and may hold a small element file (whole_run_input.h);
// the rest is the structure file "f.xsf" of a run whose control file
// "rhogridmapper.in" is "\n   1\nf\n" (no prefix, one data set), all written to a
// scratch directory of our own. The run (conversion::run_converter, which ends the
// process) goes in a child that works in that directory with 2 workers (forked_run.h):
// a finished run (0) and a reported failure (255) are the expected ends; a signal, a
// sanitizer report, a leak, more than 10 s of processor time or more than 1 GiB of
// resident memory abort as a crash. The directory is emptied after each input.
// At the end of the fuzzing, standard error gets how the inputs were split:
//   ==fuzz== whole_run inputs: 51234 standard, 50877 extended; 25502 with an element file; ...
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "conversion/run_driver.h"
#include "fuzz/forked_run.h"
#include "fuzz/whole_run_input.h"

namespace {

void write_file(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

// How many inputs ran each way, printed when the fuzzing ends.
struct input_split {
  unsigned long standard = 0, extended = 0, element_file = 0, width_zero = 0, width_large = 0;

  void count(const fuzz::whole_run_input& in) {
    ++(in.extended ? extended : standard);
    if (in.has_element_file) ++element_file;
    if (std::strcmp(in.tab_width, "0") == 0) ++width_zero;
    if (std::strlen(in.tab_width) > 2) ++width_large;
  }
  ~input_split() {
    std::fprintf(stderr,
                 "==fuzz== whole_run inputs: %lu standard, %lu extended; %lu with an element file; "
                 "%lu at tab width 0, %lu at 100000 or more\n",
                 standard, extended, element_file, width_zero, width_large);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static input_split split;
  const fuzz::whole_run_input in = fuzz::decode_whole_run_input(data, size);
  split.count(in);
  const std::string directory = fuzz::scratch_directory();
  write_file(directory + "/rhogridmapper.in", "\n   1\nf\n");
  write_file(directory + "/f.xsf", in.structure);
  if (in.has_element_file) write_file(directory + "/f.elements", in.element_file);
  fuzz::run_forked([&] {
    if (::chdir(directory.c_str()) != 0) std::abort();
    ::setenv("RHOGRIDMAPPER_THREADS", "2", 1);
    ::setenv("TABSIZE", in.tab_width, 1);
    if (in.extended) {
      ::setenv("RHOGRIDMAPPER_XSF", "extended", 1);
    } else {
      ::unsetenv("RHOGRIDMAPPER_XSF");
    }
    if (in.has_element_file) {
      ::setenv("RHOGRIDMAPPER_ELEMENTS", "f.elements", 1);
    } else {
      ::unsetenv("RHOGRIDMAPPER_ELEMENTS");
    }
    ::unsetenv("RHOGRIDMAPPER_PHASE_TIMES");
    conversion::run_converter();
  });
  fuzz::empty_directory(directory.c_str());
  return 0;
}
