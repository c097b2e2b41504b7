// Parsing typical grid text into an array of doubles: MB/s and values/s of the plain
// value scanner, on blocks laid out as the common writers lay out a density grid.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "conversion/program_settings.h"
#include "record_io/numeric/plain_values_scanner.h"
#include "record_io/list_directed_input.h"
#include "record_io/units.h"

namespace {

constexpr std::size_t grid_values = 6'000'000;  // about 80 MB of text

// The three grid layouts of the whole-run benchmark, then a cube file's six E13.5 fields a
// line (" 1.23456E-03") and a CHGCAR's five E17.11 fields (" 0.12345678901E+01"), one in
// eight of them written without the leading zero ("-.8E-03"), as some writers do.
enum class layout { scientific_6, scientific_5_indented, fixed_6, cube_e13_5, chgcar_e17_11 };

// v as Fortran's E editing writes it: 0.d...d, `digits` digits, and a two-digit exponent.
std::string fortran_e(double v, int digits, bool drop_zero) {
  char field[40];
  int exponent = v == 0.0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
  double mantissa = v == 0.0 ? 0.0 : v / std::pow(10.0, exponent);
  if (std::fabs(mantissa) >= 1.0) {
    mantissa /= 10.0;
    ++exponent;
  }
  std::snprintf(field, sizeof field, "%.*fE%+03d", digits, mantissa, exponent);
  std::string s = field;
  if (s.rfind("1.", 0) == 0 || s.rfind("-1.", 0) == 0) {  // rounded up to 1.0: one digit less
    std::snprintf(field, sizeof field, "%.*fE%+03d", digits, mantissa / 10.0, exponent + 1);
    s = field;
  }
  if (drop_zero) s.erase(s.find('0'), 1);
  return s;
}

std::string make_grid_text(layout form, std::size_t values) {
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> density(0.0, 1.0);
  std::exponential_distribution<double> magnitude(0.7);
  std::string text;
  text.reserve(values * 14);
  const std::size_t per_line =
      form == layout::scientific_5_indented || form == layout::chgcar_e17_11 ? 5 : 6;
  char field[32];
  for (std::size_t k = 0; k < values; ++k) {
    const double v = density(rng) * std::pow(10.0, -magnitude(rng));
    switch (form) {
      case layout::scientific_6:
        std::snprintf(field, sizeof field, "%s%.6E", k % per_line == 0 ? "" : " ", v);
        break;
      case layout::scientific_5_indented:
        std::snprintf(field, sizeof field, "  %.6E", v);
        break;
      case layout::fixed_6:
        std::snprintf(field, sizeof field, "%s%.8f", k % per_line == 0 ? "" : " ", v);
        break;
      case layout::cube_e13_5:
        std::snprintf(field, sizeof field, " %12.5E", k % 3 == 0 ? -v : v);
        break;
      case layout::chgcar_e17_11: {
        const std::string e = fortran_e(k % 3 == 0 ? -v : v, 11, k % 8 == 0);
        std::snprintf(field, sizeof field, " %17s", e.c_str());
        break;
      }
    }
    text += field;
    if (k % per_line == per_line - 1) text += '\n';
  }
  text += '\n';
  return text;
}

void scan_grid(benchmark::State& state, layout form) {
  const std::string text = make_grid_text(form, grid_values);
  std::vector<double> values(grid_values);
  for (auto _ : state) {
    const auto r = record_io::scan_plain_values(text.data(), text.data() + text.size(), values);
    if (r.converted != grid_values) state.SkipWithError("not every value converted");
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * grid_values));
}

// The whole list-directed statement on a file: the unit's reads, the direct scan of
// its input window and the record handling around it.
void read_grid_statement(benchmark::State& state, layout form) {
  const std::string text = "DATAGRID_3D\n" + make_grid_text(form, grid_values);
  const std::string path =
      (std::filesystem::temp_directory_path() / "grid_parse_bench.txt").string();
  std::ofstream(path, std::ios::binary) << text;
  std::vector<double> values(grid_values);
  char word[256];
  // The settings a run of the program would have (RHOGRIDMAPPER_THREADS, TABSIZE),
  // without the notes a terminal gets.
  record_io::run_settings settings = conversion::read_run_settings();
  settings.terminal_notes = false;
  for (auto _ : state) {
    record_io::open_unit(10, path, settings);
    record_io::read_list_directed(10, {std::span<char>(word, sizeof word)});
    record_io::read_list_directed(10, {std::span<double>(values)});
    record_io::close_unit(10);
    benchmark::DoNotOptimize(values.data());
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * grid_values));
}

}  // namespace

BENCHMARK_CAPTURE(scan_grid, six_a_line_1_234567E_03, layout::scientific_6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan_grid, five_a_line_indented, layout::scientific_5_indented)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan_grid, six_a_line_0_12345678, layout::fixed_6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan_grid, cube_E13_5, layout::cube_e13_5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan_grid, chgcar_E17_11, layout::chgcar_e17_11)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_grid_statement, six_a_line_1_234567E_03, layout::scientific_6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_grid_statement, six_a_line_0_12345678, layout::fixed_6)->Unit(benchmark::kMillisecond);
