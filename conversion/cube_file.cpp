// Gaussian cube files.
#include "conversion/cube_file.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

#include "conversion/atoms_step.h"
#include "conversion/density_grid.h"
#include "conversion/grid_file.h"
#include "conversion/header_records.h"
#include "conversion/header_words.h"
#include "conversion/phase_times.h"
#include "conversion/units_of_the_run.h"
#include "record_io/record_io.h"
#include "record_io/stream_input.h"

namespace conversion {

using namespace record_io;

namespace {

constexpr edit_format title_format{"(2a)"};

struct cube_header {
  std::string title, second_line;
  std::int64_t natoms = 0;
  vec3 origin;
  std::int64_t counts[3] = {0, 0, 0};
  vec3 voxels[3];
  std::vector<atom_in_bohr> atoms;
  std::vector<std::int64_t> ids;  // of the data-set record; empty: one value a point
};

vec3 in_bohr(const vec3& v) { return {v.x / bohr_in_angstrom, v.y / bohr_in_angstrom, v.z / bohr_in_angstrom}; }

// An integer then three reals, at least: the numbers of records 3 to 6.
bool count_and_vector(const std::vector<std::string_view>& words, std::int64_t& n, vec3& v) {
  return words.size() >= 4 && integer_word(words[0], n) && real_word(words[1], v.x) && real_word(words[2], v.y) &&
         real_word(words[3], v.z);
}

atom_in_bohr atom_of(std::string_view record) {
  const std::vector<std::string_view> words = header_words(record);
  std::int64_t z = 0;
  double charge = 0;
  atom_in_bohr atom;
  if (words.size() < 5 || !integer_word(words[0], z) || z < std::numeric_limits<std::int32_t>::min() ||
      z > std::numeric_limits<std::int32_t>::max() || !real_word(words[1], charge) ||
      !real_word(words[2], atom.position.x) || !real_word(words[3], atom.position.y) ||
      !real_word(words[4], atom.position.z)) {
    refuse_record("Atom record is not \"Z charge x y z\"");
  }
  atom.atomic_number = static_cast<std::int32_t>(z);
  return atom;
}

// The integers of a record, or false when it holds anything else (or nothing).
bool integers_of(std::string_view record, std::vector<std::int64_t>& numbers) {
  numbers.clear();
  for (std::string_view word : header_words(record)) {
    std::int64_t n = 0;
    if (!integer_word(word, n)) return false;
    numbers.push_back(n);
  }
  return !numbers.empty();
}

void read_data_set_record(cube_header& h) {
  std::vector<std::int64_t> numbers;
  if (h.natoms >= 0) {
    // Optional: only a record of integers whose first counts the others.
    const std::optional<std::string_view> next = peek_text_record(structure_unit);
    if (!next || !integers_of(*next, numbers) || numbers[0] != static_cast<std::int64_t>(numbers.size()) - 1 ||
        numbers[0] < 1) {
      return;
    }
    (void)next_header_record();
    h.ids.assign(numbers.begin() + 1, numbers.end());
    return;
  }
  if (!integers_of(next_header_record(), numbers) || numbers[0] < 1) {
    refuse_record("Data-set record is not \"M id1 ... idM\"");
  }
  const std::int64_t m = numbers[0];
  h.ids.assign(numbers.begin() + 1, numbers.end());
  while (static_cast<std::int64_t>(h.ids.size()) < m) {
    if (!integers_of(next_header_record(), numbers)) refuse_record("Data-set record is not \"M id1 ... idM\"");
    h.ids.insert(h.ids.end(), numbers.begin(), numbers.end());
  }
  if (static_cast<std::int64_t>(h.ids.size()) != m) refuse_record("Data-set record is not \"M id1 ... idM\"");
}

cube_header read_header() {
  cube_header h;
  h.title = next_header_record();
  h.second_line = next_header_record();
  std::vector<std::string_view> words;
  const std::string record3 = next_header_record();
  words = header_words(record3);
  if (!count_and_vector(words, h.natoms, h.origin) || words.size() > 5) {
    refuse_record("Cube record 3 is not \"natoms x y z\"");
  }
  // The count is printed with I4 and numbers the labels: it stays a 32-bit integer.
  if (std::abs(h.natoms) > std::numeric_limits<std::int32_t>::max()) refuse_record("Too many atoms");
  for (int d = 0; d < 3; ++d) {
    const std::string record = next_header_record();
    if (!count_and_vector(header_words(record), h.counts[d], h.voxels[d])) {
      refuse_record("Cube record " + std::to_string(4 + d) + " is not \"count x y z\"");
    }
    if (h.counts[d] == 0) refuse_record("A grid count of 0");
    if (h.counts[d] > std::numeric_limits<std::int32_t>::max() || h.counts[d] < -std::numeric_limits<std::int32_t>::max()) {
      refuse_record("Grid count " + std::to_string(h.counts[d]) + " is out of range");
    }
  }
  const bool angstrom = h.counts[0] < 0;
  if ((h.counts[1] < 0) != angstrom || (h.counts[2] < 0) != angstrom) refuse_record("Grid counts of mixed signs");
  for (std::int64_t i = 0; i < std::abs(h.natoms); ++i) h.atoms.push_back(atom_of(next_header_record()));
  read_data_set_record(h);
  if (angstrom) {
    h.origin = in_bohr(h.origin);
    for (vec3& v : h.voxels) v = in_bohr(v);
    for (atom_in_bohr& a : h.atoms) a.position = in_bohr(a.position);
  }
  return h;
}

// Which of the K values of a point is converted: 0-based; refuses a missing or unknown
// choice, and a choice on a cube of one value a point unless it names that value
// (#1, or its id: 1 without a data-set record).
std::size_t chosen_value(const data_set& set, const cube_header& h, const value_choice& choice) {
  const std::size_t k = std::max<std::size_t>(h.ids.size(), 1);
  if (k == 1) {
    const std::int64_t id = h.ids.empty() ? 1 : h.ids[0];
    if (choice.given && choice.number != (choice.by_position ? 1 : id)) {
      refuse_record("--value " + std::string(choice.by_position ? "#" : "") + std::to_string(choice.number) + ": " +
                    console_text(set, set.input_path) + " holds one value a point (id " + std::to_string(id) + ")");
    }
    return 0;
  }
  std::string ids;
  for (std::int64_t id : h.ids) {
    if (!ids.empty()) ids.push_back(' ');
    ids.append(std::to_string(id));
  }
  if (!choice.given) {
    refuse_record(std::to_string(k) + " values a point (ids " + ids + "): choose one with --value ID or --value #K");
  }
  if (choice.by_position) {
    if (choice.number < 1 || static_cast<std::uint64_t>(choice.number) > k) {
      refuse_record("--value #" + std::to_string(choice.number) + " is not one of the " + std::to_string(k) +
                    " values a point");
    }
    return static_cast<std::size_t>(choice.number - 1);
  }
  const auto at = std::find(h.ids.begin(), h.ids.end(), choice.number);
  if (at == h.ids.end()) {
    refuse_record("--value " + std::to_string(choice.number) + " is not one of the ids " + ids);
  }
  return static_cast<std::size_t>(at - h.ids.begin());
}

// Every point's chosen value of K: the values go through the stream a band of points
// at a time, so only one band of all K values is held besides the array.
void read_chosen_values(density_array& density, std::size_t k, std::size_t chosen) {
  if (k == 1) {
    read_plain_values(structure_unit, {density.data(), density.size()});
    return;
  }
  constexpr std::size_t band_values = 2u << 20;
  const std::size_t band_points = std::max<std::size_t>(1, band_values / k);
  std::vector<double> band(band_points * k);
  for (std::size_t first = 0; first < density.size(); first += band_points) {
    const std::size_t points = std::min(band_points, density.size() - first);
    read_plain_values(structure_unit, {band.data(), points * k});
    for (std::size_t p = 0; p < points; ++p) density.data()[first + p] = band[p * k + chosen];
  }
}

// Only castep2cube: every released pp.x writes N points, whatever its title.
bool known_to_repeat(const cube_header& h) { return h.second_line.find("castep2cube") != std::string::npos; }

// Each direction's last plane equals its first, value for value.
bool last_planes_repeat(const density_grid& grid) {
  const std::size_t n1 = grid.extents[0], n2 = grid.extents[1], n3 = grid.extents[2];
  const double* v = grid.density.data();
  const auto at = [&](std::size_t i, std::size_t j, std::size_t k) { return v[(i * n2 + j) * n3 + k]; };
  for (std::size_t i = 0; i < n1; ++i) {
    for (std::size_t j = 0; j < n2; ++j) {
      if (at(i, j, n3 - 1) != at(i, j, 0)) return false;
    }
    for (std::size_t k = 0; k < n3; ++k) {
      if (at(i, n2 - 1, k) != at(i, 0, k)) return false;
    }
  }
  for (std::size_t j = 0; j < n2; ++j) {
    for (std::size_t k = 0; k < n3; ++k) {
      if (at(n1 - 1, j, k) != at(0, j, k)) return false;
    }
  }
  return true;
}

double points_written(const density_grid& grid) {
  return static_cast<double>(kept_points(grid, 0)) * static_cast<double>(kept_points(grid, 1)) *
         static_cast<double>(kept_points(grid, 2));
}

void set_span_lengths(density_grid& grid) {
  for (int d = 0; d < 3; ++d) {
    const double m = static_cast<double>(kept_points(grid, d));
    const vec3& s = grid.steps[d];
    grid.span_lengths[d] = vector_length({s.x * m, s.y * m, s.z * m});
  }
}

}  // namespace

void convert_cube_file(const data_set& set, const convert_options& options) {
  const cube_header h = read_header();
  const std::size_t k = h.ids.empty() ? 1 : h.ids.size();
  const std::size_t chosen = chosen_value(set, h, options.value);
  density_grid grid;
  std::uint64_t points[3];
  for (int d = 0; d < 3; ++d) {
    grid.counts[d] = static_cast<std::int32_t>(std::abs(h.counts[d]));
    points[d] = static_cast<std::uint64_t>(grid.counts[d]);
  }
  refuse_grid_size(points, k);

  write_formatted(default_unit, title_format, " title   : ", std::string_view(console_text(set, h.title)));
  write_atoms_file(set, h.atoms);

  grid.order = value_order::third_index_fastest;
  grid.every_plane = options.planes != plane_choice::drop;
  grid.origin = h.origin;
  for (int d = 0; d < 3; ++d) grid.steps[d] = h.voxels[d];
  grid.voxel_volume = triple_product(grid.steps);
  const bool planes_decided_by_values = options.planes == plane_choice::automatic && known_to_repeat(h);
  // Planes that the values decide may be dropped: the array is then gathered from.
  grid.density = planes_decided_by_values ? allocate_density(grid) : allocate_density(grid, set);
  if (!planes_decided_by_values) print_cell_volume(points_written(grid) * grid.voxel_volume);
  print_read_notice();

  phase_clock clock(set.settings->phase_times);
  read_chosen_values(grid.density, k, chosen);
  if (!only_blanks_remain(structure_unit)) {
    refuse_record("More values than the header announces (" + std::to_string(grid.counts[0]) + " x " +
                  std::to_string(grid.counts[1]) + " x " + std::to_string(grid.counts[2]) + " x " +
                  std::to_string(k) + ")");
  }
  clock.report("read");
  if (planes_decided_by_values) {
    grid.every_plane = !last_planes_repeat(grid);
    print_cell_volume(points_written(grid) * grid.voxel_volume);
  }
  // Planes dropped as asked are said to repeat only when they do.
  if (!grid.every_plane) {
    write_formatted(default_unit, text_line_format,
                    planes_decided_by_values || last_planes_repeat(grid)
                        ? " Last planes repeat the first: dropped"
                        : " Last planes dropped as --repeated-planes drop asks; they differ from the first");
  }
  set_span_lengths(grid);

  // The written points in memory order, which is the file's.
  const std::size_t m1 = kept_points(grid, 0), m2 = kept_points(grid, 1), m3 = kept_points(grid, 2);
  const std::size_t n2 = grid.extents[1], n3 = grid.extents[2];
  double density_sum = 0.0;
  // No kept point in one direction: nothing to add, however many rows the others give.
  for (std::size_t i = 0; i < m1 && m2 > 0 && m3 > 0; ++i) {
    for (std::size_t j = 0; j < m2; ++j) {
      const double* row = grid.density.data() + (i * n2 + j) * n3;
      for (std::size_t l = 0; l < m3; ++l) density_sum += row[l];
    }
  }
  clock.report("sum");
  print_sum_rho(density_sum * grid.voxel_volume);
  close_unit(structure_unit);
  write_grid_file(set, grid);
}

}  // namespace conversion
