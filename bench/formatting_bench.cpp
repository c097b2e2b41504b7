// Cost of number editing: the digits of a double, one F field, the list-directed field
// of a double, and whole formatted records edited into a record buffer (no file).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "record_io/numeric/decimal_digits.h"
#include "record_io/numeric/field_editing.h"
#include "record_io/formatted_output.h"
#include "record_io/list_directed_output.h"
#include "record_io/record_buffer.h"
#include "record_io/units.h"

using namespace record_io;

namespace {

// Coordinates in bohr and density values, as an atom list or a grid summary shows them.
const std::vector<double>& sample_values() {
  static const std::vector<double> values = [] {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> coordinate(-40.0, 40.0), exponent(-6.0, 3.0);
    std::vector<double> v;
    for (int i = 0; i < 1024; ++i) v.push_back(i % 2 ? coordinate(rng) : std::pow(10.0, exponent(rng)));
    return v;
  }();
  return values;
}

void discard_record(std::int32_t, std::string_view chars) { benchmark::DoNotOptimize(chars.data()); }

void decimal_digits_fraction_5(benchmark::State& state) {
  const std::vector<double>& values = sample_values();
  std::size_t i = 0;
  for (auto _ : state) {
    decimal_digits_result digits = decimal_digits(values[i++ & 1023], 5, digits_mode::fraction);
    benchmark::DoNotOptimize(digits);
  }
}
BENCHMARK(decimal_digits_fraction_5);

void f12_5_field(benchmark::State& state) {
  const std::vector<double>& values = sample_values();
  char field[12];
  std::size_t i = 0;
  for (auto _ : state) {
    edit_f(field, values[i++ & 1023], 5);
    benchmark::DoNotOptimize(field);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(f12_5_field);

void list_directed_field(benchmark::State& state) {
  const std::vector<double>& values = sample_values();
  std::size_t i = 0;
  for (auto _ : state) {
    list_real_field field = list_directed_real(values[i++ & 1023]);
    benchmark::DoNotOptimize(field);
  }
}
BENCHMARK(list_directed_field);

// One "!ATOM   NAME=" record of the atoms' input file: 5 a, 3 f12.5, a, f4.2, a.
void atom_record(benchmark::State& state) {
  static constexpr edit_format format{"(5a,3f12.5,a,f4.2,a)"};
  const std::vector<double>& values = sample_values();
  record_buffer record;
  record.begin_statement(statement_keyword::write, 11);
  std::size_t i = 0;
  for (auto _ : state) {
    const double x = values[i & 1023], y = values[(i + 1) & 1023], z = values[(i + 2) & 1023];
    ++i;
    edit_records(11, record, format, {"!ATOM   NAME=", "Si1  ", "  ", "X=", " ", x, y, z, " R=", 0.7, " !"},
                 discard_record);
  }
}
BENCHMARK(atom_record);

// A console line of the atom list: i2, a6, a2, 3 f12.5.
void atom_list_record(benchmark::State& state) {
  static constexpr edit_format format{"(i2,a6,a2,3f12.5)"};
  const std::vector<double>& values = sample_values();
  record_buffer record;
  record.begin_statement(statement_keyword::write, default_unit);
  std::size_t i = 0;
  for (auto _ : state) {
    const double x = values[i & 1023], y = values[(i + 1) & 1023], z = values[(i + 2) & 1023];
    ++i;
    edit_records(default_unit, record, format, {7, "Si1", " :", x, y, z}, discard_record);
  }
}
BENCHMARK(atom_list_record);

}  // namespace
