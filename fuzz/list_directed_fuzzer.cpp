// Fuzz target: the list-directed reader on arbitrary record streams.
//
// Input: byte 0 chooses the settings (tab width from {8, 0, 1, 3, 7, 64, 1000, 100000},
// workers from {1, 2, 3, 8}), bytes 1-3 a plan of statements, the rest is the file.
// The file is read on unit 10 by list-directed READ statements taken from the plan in
// turn until the file ends, each statement one of:
//   one integer | one double | a character value of 1 to 300 | three integers |
//   a double[4096] (long enough for the plain-values path, split among workers) |
//   a mix: integer, double, character[8], double[64]
// The reader ends the run at the end of the file (status 255) or on a bad value, so
// every input runs in a child (forked_run.h): statuses 0 and 255 are the expected
// ends; a signal, a sanitizer report or a leak aborts as a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz/forked_run.h"
#include "record_io/list_directed_input.h"
#include "record_io/run_end.h"
#include "record_io/units.h"

namespace {

void read_until_the_end(const std::string& path, std::uint8_t choose, const std::uint8_t plan[3]) {
  static constexpr int tab_widths[] = {8, 0, 1, 3, 7, 64, 1000, 100000};
  static constexpr int workers[] = {1, 2, 3, 8};
  record_io::run_settings settings;
  settings.tab_width = tab_widths[choose & 7];
  settings.workers = workers[(choose >> 3) & 3];
  std::_Exit(record_io::run_guarded(settings, [&](const record_io::run_settings&) {
  record_io::open_unit(10, path, settings);

  std::int32_t integers[3] = {};
  double value = 0.0;
  std::vector<double> grid(4096);
  std::vector<char> characters(300);
  for (unsigned step = 0;; ++step) {
    const std::uint8_t p = plan[step % 3];
    switch (p % 6) {
      case 0: record_io::read_list_directed(10, {&integers[0]}); break;
      case 1: record_io::read_list_directed(10, {&value}); break;
      case 2:
        record_io::read_list_directed(10, {std::span<char>(characters.data(), 1 + p / 6u * 300u / 43u)});
        break;
      case 3: record_io::read_list_directed(10, {std::span<std::int32_t>(integers)}); break;
      case 4: record_io::read_list_directed(10, {std::span<double>(grid)}); break;
      default:
        record_io::read_list_directed(10, {&integers[0], &value, std::span<char>(characters.data(), 8),
                                           std::span<double>(grid.data(), 64)});
        break;
    }
  }
  }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return -1;
  const std::string path = std::string(fuzz::scratch_directory()) + "/records.txt";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 4, 1, size - 4, f);
    std::fclose(f);
  } else {
    std::perror(path.c_str());
    std::abort();
  }
  const std::uint8_t choose = data[0];
  const std::uint8_t plan[3] = {data[1], data[2], data[3]};
  fuzz::run_forked([&] { read_until_the_end(path, choose, plan); });
  return 0;
}
