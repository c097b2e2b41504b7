// Fuzz target: a whole run on an arbitrary structure file.
//
// The bytes are the structure file "f.xsf" of a run whose control file
// "rhogridmapper.in" is "\n   1\nf\n" (no prefix, one data set), both written to a
// scratch directory of our own. The run (conversion::run_converter, which ends the
// process) goes in a child that works in that directory with 2 workers and the default
// tab width (forked_run.h): a finished run (0) and a reported failure (255) are the
// expected ends; a signal, a sanitizer report, a leak, more than 10 s or more than
// 1 GiB of resident memory abort as a crash. The directory is emptied after each input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "conversion/run_driver.h"
#include "fuzz/forked_run.h"

namespace {

void write_file(const std::string& path, const void* bytes, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes, 1, size, f) != size || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string directory = fuzz::scratch_directory();
  static constexpr char control[] = "\n   1\nf\n";
  write_file(directory + "/rhogridmapper.in", control, sizeof control - 1);
  write_file(directory + "/f.xsf", data, size);
  fuzz::run_forked([&] {
    if (::chdir(directory.c_str()) != 0) std::abort();
    ::setenv("RHOGRIDMAPPER_THREADS", "2", 1);
    ::unsetenv("TABSIZE");
    ::unsetenv("RHOGRIDMAPPER_PHASE_TIMES");
    std::_Exit(conversion::run_converter());
  });
  fuzz::empty_directory(directory.c_str());
  return 0;
}
