// Fuzz target: the list-directed reader on arbitrary record streams.
//
// Input: byte 0 chooses the settings (bits 0-2 the tab width from {8, 0, 1, 3, 7, 64,
// 1000, 100000}, bits 3-4 workers from {1, 2, 3, 8}, bits 5-7 the size of every window
// from {4096, 1, 2, 3, 7, 16, 100, 1000}), bytes 1-3 a plan of statements, the rest is
// the file. Small windows put their edges inside the file's records and values.
// The file is read on unit 10 by list-directed READ statements taken from the plan in
// turn until the file ends, each statement one of:
//   one integer | one double | a character value of 1 to 300 | three integers |
//   a double[4096] (long enough for the plain-values path, split among workers) |
//   a mix: integer, double, character[8], double[64]
// The reader fails the run at the end of the file or on a bad value: the guard's
// report and status 255 are an expected end, like a finished run. Each input runs in
// this process, inside the guard.
//
// Oracle: the values read (their bits), the guard's status and the report are the
// same with the chosen workers and windows as with one worker and windows of 64 KiB;
// a difference aborts as a crash.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/captured_run.h"
#include "record_io/list_directed_input.h"
#include "record_io/run_end.h"
#include "record_io/units.h"

namespace {

void note(std::string& transcript, std::span<const std::int32_t> values) {
  for (std::int32_t v : values) transcript.append(reinterpret_cast<const char*>(&v), sizeof v);
}
void note(std::string& transcript, std::span<const double> values) {
  for (double v : values) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    transcript.append(reinterpret_cast<const char*>(&bits), sizeof bits);
  }
}

// Reads the file until the run fails; `transcript` gets every value read, statement
// after statement.
void read_until_the_end(const std::string& path, const record_io::run_settings& settings,
                        const std::uint8_t plan[3], std::string& transcript) {
  record_io::open_unit(10, path, settings);
  std::int32_t integers[3] = {};
  double value = 0.0;
  // Taken once: a fresh 32 KiB block every input would cost more than the reading.
  static std::vector<double> grid(4096);
  static std::vector<char> characters(300);
  std::fill(grid.begin(), grid.end(), 0.0);
  std::fill(characters.begin(), characters.end(), '\0');
  for (unsigned step = 0;; ++step) {
    const std::uint8_t p = plan[step % 3];
    transcript.push_back('|');
    switch (p % 6) {
      case 0:
        record_io::read_list_directed(10, {&integers[0]});
        note(transcript, std::span(integers, 1));
        break;
      case 1:
        record_io::read_list_directed(10, {&value});
        note(transcript, std::span(&value, 1));
        break;
      case 2: {
        const std::size_t length = 1 + p / 6u * 300u / 43u;
        record_io::read_list_directed(10, {std::span<char>(characters.data(), length)});
        transcript.append(characters.data(), length);
        break;
      }
      case 3:
        record_io::read_list_directed(10, {std::span<std::int32_t>(integers)});
        note(transcript, integers);
        break;
      case 4:
        record_io::read_list_directed(10, {std::span<double>(grid)});
        note(transcript, grid);
        break;
      default:
        record_io::read_list_directed(10, {&integers[0], &value, std::span<char>(characters.data(), 8),
                                           std::span<double>(grid.data(), 64)});
        note(transcript, std::span(integers, 1));
        note(transcript, std::span(&value, 1));
        transcript.append(characters.data(), 8);
        note(transcript, std::span<const double>(grid.data(), 64));
        break;
    }
  }
}

struct reading {
  fuzz::captured_run run;
  std::string transcript;
};

reading read_with(const std::string& path, const record_io::run_settings& settings, const std::uint8_t plan[3]) {
  reading r;
  r.run = fuzz::run_captured([&] {
    return record_io::run_guarded(settings, [&](const record_io::run_settings& s) {
      read_until_the_end(path, s, plan, r.transcript);
    });
  });
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return -1;
  const std::string path = std::string(fuzz::scratch_directory()) + "/records.txt";
  fuzz::write_whole_file(path, data + 4, size - 4);
  static constexpr int tab_widths[] = {8, 0, 1, 3, 7, 64, 1000, 100000};
  static constexpr int workers[] = {1, 2, 3, 8};
  static constexpr std::size_t window_bytes[] = {4096, 1, 2, 3, 7, 16, 100, 1000};
  record_io::run_settings settings;
  settings.stop_signals = false;  // the fuzz engine's timer is SIGALRM
  settings.tab_width = tab_widths[data[0] & 7];
  settings.workers = workers[(data[0] >> 3) & 3];
  const std::size_t window = window_bytes[data[0] >> 5];
  settings.windows = {window, window, window};
  const std::uint8_t plan[3] = {data[1], data[2], data[3]};

  const reading chosen = read_with(path, settings, plan);
  record_io::run_settings reference = settings;
  reference.workers = 1;
  reference.windows = {64 * 1024, 64 * 1024, 64 * 1024};
  const reading alone = read_with(path, reference, plan);
  if (alone.transcript != chosen.transcript) fuzz::disagreement("values, chosen run and reference", alone.transcript, chosen.transcript);
  if (!(alone.run == chosen.run)) fuzz::disagreement("reports, chosen run and reference", alone.run.err, chosen.run.err);
  return 0;
}
