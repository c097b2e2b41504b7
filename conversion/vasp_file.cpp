// VASP CHGCAR-family files.
#include "conversion/vasp_file.h"

#include <cmath>
#include <limits>
#include <vector>

#include "conversion/atoms_step.h"
#include "conversion/density_grid.h"
#include "conversion/element_symbols_table.h"
#include "conversion/grid_file.h"
#include "conversion/header_records.h"
#include "conversion/header_words.h"
#include "conversion/phase_times.h"
#include "conversion/record_order_slabs.h"
#include "conversion/units_of_the_run.h"
#include "conversion/value_scaling.h"
#include "record_io/record_io.h"
#include "record_io/stream_input.h"

namespace conversion {

using namespace record_io;

namespace {

// Two character values in one record: the label and the comment.
constexpr edit_format title_format{"(2a)"};

// Filled by read_header: the lattice is already scaled and in angstrom, the atoms are in bohr, and
// each count has been checked to lie in 1 to the int32 maximum.
struct vasp_header {
  std::string comment;
  vec3 lattice[3];                  // angstrom, scaled
  std::vector<atom_in_bohr> atoms;
  std::int64_t counts[3] = {0, 0, 0};
};

constexpr bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A record with no words gives a space, so is_letter is false for a blank record and it is taken
// for VASP 4 or Direct.
char first_letter(std::string_view record) {
  const std::vector<std::string_view> words = header_words(record);
  return words.empty() ? ' ' : words[0][0];
}

// The leading reals of a record, at most `most`; refused with `what` when fewer than
// `least` lead it.
std::vector<double> reals_of(std::string_view record, std::size_t least, std::size_t most, std::string_view what) {
  std::vector<double> values;
  for (std::string_view w : header_words(record)) {
    double x = 0;
    // Stops at the first word that is no real or once `most` are read, so flags after a position
    // pass: "0.5 0.5 0.5 T T F" gives three values.
    if (values.size() == most || !real_word(w, x)) break;
    values.push_back(x);
  }
  if (values.size() < least) refuse_record(what);
  return values;
}

vec3 as_vector(const std::vector<double>& v) { return {v[0], v[1], v[2]}; }

std::vector<std::int64_t> counts_of(std::string_view record) {
  std::vector<std::int64_t> counts;
  for (std::string_view word : header_words(record)) {
    std::int64_t n = 0;
    // Unlike reals_of, any word that is no integer in 0 to the int32 maximum refuses the whole
    // record.
    if (!integer_word(word, n) || n < 0 || n > std::numeric_limits<std::int32_t>::max()) {
      refuse_record("Record is not the number of atoms of each species");
    }
    counts.push_back(n);
  }
  if (counts.empty()) refuse_record("Record is not the number of atoms of each species");
  return counts;
}

// The three grid counts when the record holds exactly them.
bool grid_counts_of(std::string_view record, std::int64_t (&counts)[3]) {
  const std::vector<std::string_view> words = header_words(record);
  // Exactly three words: "4 4 4 1" is not the grid counts.
  if (words.size() != 3) return false;
  for (int d = 0; d < 3; ++d) {
    if (!integer_word(words[d], counts[d])) return false;
  }
  return true;
}

vec3 scaled(const vec3& v, const std::vector<double>& scale, double factor) {
  // Three scale values multiply the components; one value uses `factor`, which is the scale itself
  // or the one derived from a negative volume.
  if (scale.size() == 3) return {v.x * scale[0], v.y * scale[1], v.z * scale[2]};
  return {v.x * factor, v.y * factor, v.z * factor};
}

vec3 in_bohr(const vec3& v) { return {v.x / bohr_in_angstrom, v.y / bohr_in_angstrom, v.z / bohr_in_angstrom}; }

// Velocities after the positions (a CONTCAR of a run): three reals that are not the
// grid counts.
bool velocities(std::string_view record) {
  // Checked only after grid_counts_of has failed, so "1 2 3" is read as counts and "0.1 0.2 0.3"
  // as velocities.
  const std::vector<std::string_view> words = header_words(record);
  double v = 0;
  return words.size() == 3 && real_word(words[0], v) && real_word(words[1], v) && real_word(words[2], v);
}

vasp_header read_header(const data_set& set, const convert_options& options) {
  const std::string_view path = set.input_path;
  vasp_header h;
  h.comment = next_header_record();
  const std::vector<double> scale = reals_of(next_header_record(), 1, 3, "Scale record is not one or three numbers");
  // reals_of accepts one to three values; two are refused here.
  if (scale.size() == 2) refuse_record("Scale record is not one or three numbers");
  vec3 raw[3];
  for (vec3& a : raw) a = as_vector(reals_of(next_header_record(), 3, 3, "Lattice record is not \"x y z\""));
  double factor = scale[0];
  // With a raw cell volume of 8 and a scale of -64, factor = cbrt(64 / 8) = 2, giving a cell of 64
  // angstrom^3. Among three scale values, a negative one is used as it stands.
  if (scale.size() == 1 && scale[0] < 0) {
    // A negative scale is the cell volume in angstrom^3.
    factor = std::cbrt(-scale[0] / std::fabs(triple_product(raw)));
  }
  for (int d = 0; d < 3; ++d) h.lattice[d] = scaled(raw[d], scale, factor);

  std::vector<std::int32_t> elements;
  std::string record = next_header_record();
  if (is_letter(first_letter(record))) {
    if (!options.elements.empty()) {
      std::string species;
      // The species are joined with single spaces for the refusal line.
      for (std::string_view word : header_words(record)) species.append(species.empty() ? "" : " ").append(word);
      refuse_record("--elements is for VASP 4 files: " + console_text(set, set.input_path) + " names its species (" +
                    console_text(set, species) + ")");
    }
    for (std::string_view word : header_words(record)) {
      std::int32_t z = 0;
      if (!element_of_species(word, z)) refuse_record("Species \"" + std::string(word) + "\" is no element");
      elements.push_back(z);
    }
    record = next_header_record();
  } else {
    if (options.elements.empty()) refuse_record("The header names no species (VASP 4): give them with --elements");
    elements = options.elements;
  }
  // In VASP 5 this is the record after the species; in VASP 4 it is the record just read.
  const std::vector<std::int64_t> counts = counts_of(record);
  if (counts.size() != elements.size()) {
    refuse_record(std::to_string(elements.size()) + " species for " + std::to_string(counts.size()) +
                  " numbers of atoms");
  }

  record = next_header_record();
  // After an optional Selective dynamics record, the mode record follows; any other first letter,
  // a blank record included, means Direct.
  if (const char c = first_letter(record); c == 'S' || c == 's') record = next_header_record();
  const char mode = first_letter(record);
  const bool cartesian = mode == 'C' || mode == 'c' || mode == 'K' || mode == 'k';
  for (std::size_t species = 0; species < counts.size(); ++species) {
    for (std::int64_t i = 0; i < counts[species]; ++i) {
      // Stops before the atom count would pass the int32 maximum.
      if (h.atoms.size() == static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        refuse_record("Too many atoms");
      }
      const vec3 p = as_vector(reals_of(next_header_record(), 3, 3, "Position record is not \"x y z\""));
      vec3 r;
      if (cartesian) {
        r = scaled(p, scale, factor);
      } else {
        const vec3(&a)[3] = h.lattice;
        // Direct coordinates use the already scaled lattice, so they are not scaled again: p =
        // (0.5, 0, 0) with a1 = (4, 0, 0) gives r = (2, 0, 0) angstrom, then bohr.
        r = {p.x * a[0].x + p.y * a[1].x + p.z * a[2].x, p.x * a[0].y + p.y * a[1].y + p.z * a[2].y,
             p.x * a[0].z + p.y * a[1].z + p.z * a[2].z};
      }
      h.atoms.push_back({elements[species], in_bohr(r)});
    }
  }

  // A POSCAR or CONTCAR holds no grid: the positions end the file, or velocities follow.
  do {
    // The loop passes over blank records; reaching the end of the file first means there is no
    // grid.
    if (!peek_text_record(structure_unit)) refuse_input(path, "a structure with no grid");
    record = next_header_record();
  } while (header_words(record).empty());
  if (!grid_counts_of(record, h.counts)) {
    // Velocities mean a CONTCAR, refused like a POSCAR; any other record gets the generic refusal.
    if (velocities(record)) refuse_input(path, "a structure with no grid");
    refuse_record("Record is not the grid counts \"NGX NGY NGZ\"");
  }
  for (std::int64_t n : h.counts) {
    if (n <= 0) refuse_record("A grid count of 0 or less");
    if (n > std::numeric_limits<std::int32_t>::max()) refuse_record("Grid count " + std::to_string(n) + " is out of range");
  }
  return h;
}

// Passes over the records up to the grid counts that start block `block`.
void find_block(const data_set& set, const vasp_header& h, std::int64_t block) {
  // The header's counts record has already been read, so block 1 needs no passing, and the first
  // record that matches the counts starts block 2. With --block 3, two matching records are
  // passed; b is the number of blocks seen so far, which the refusal reports.
  if (block < 1) refuse_record("--block " + std::to_string(block) + " names no block");
  for (std::int64_t b = 1; b < block;) {
    if (!peek_text_record(structure_unit)) {
      refuse_record("--block " + std::to_string(block) + ": " + console_text(set, set.input_path) + " holds " +
                    std::to_string(b) + (b == 1 ? " block" : " blocks"));
    }
    std::int64_t counts[3];
    // A record must hold exactly the header's three counts; other records between blocks are
    // passed over.
    if (grid_counts_of(next_header_record(), counts) && counts[0] == h.counts[0] && counts[1] == h.counts[1] &&
        counts[2] == h.counts[2]) {
      ++b;
    }
  }
}

// The file's name holds LOCPOT or ELFCAR: its values are a point's already.
bool per_point_by_name(const data_set& set) {
  const std::string_view path = set.input_path;
  // The base name after the last '/', or the whole path when there is none: "run/LOCPOT.gz" gives
  // "LOCPOT.gz". The match is case sensitive.
  const std::string_view base = path.substr(path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1);
  return base.find("LOCPOT") != std::string_view::npos || base.find("ELFCAR") != std::string_view::npos;
}

}  // namespace

bool element_of_species(std::string_view word, std::int32_t& atomic_number) {
  std::size_t n = 0;
  while (n < word.size() && is_letter(word[n])) ++n;
  return n > 0 && atomic_number_of_symbol(word.substr(0, n), atomic_number);
}

void convert_vasp_file(const data_set& set, const convert_options& options) {
  const vasp_header h = read_header(set, options);
  density_grid grid;
  std::uint64_t points[3];
  for (int d = 0; d < 3; ++d) {
    // read_header has already kept each count within int32.
    grid.counts[d] = static_cast<std::int32_t>(h.counts[d]);
    points[d] = static_cast<std::uint64_t>(h.counts[d]);
  }
  // The size is checked before the block search and before the title or any file is written.
  refuse_grid_size(points, 1);
  // Leaves unit 10 just after the chosen block's counts record, at its first value.
  find_block(set, h, options.block);

  write_formatted(default_unit, title_format, " title   : ", std::string_view(console_text(set, h.comment)));
  write_atoms_file(set, h.atoms);

  grid.every_plane = true;
  vec3 lattice[3];
  for (int d = 0; d < 3; ++d) {
    lattice[d] = in_bohr(h.lattice[d]);
    grid.span_lengths[d] = vector_length(lattice[d]);
    const double n = static_cast<double>(grid.counts[d]);
    // Each step is a_i / N_i in bohr, so N_i steps span the lattice vector: a1 = 10 bohr with NGX
    // = 5 gives steps of 2 bohr.
    grid.steps[d] = {lattice[d].x / n, lattice[d].y / n, lattice[d].z / n};
  }
  grid.voxel_volume = triple_product(grid.steps);
  grid.density = allocate_density(grid, set);
  // Points times the voxel volume equals the cell volume in bohr^3.
  print_cell_volume(static_cast<double>(points[0]) * static_cast<double>(points[1]) * static_cast<double>(points[2]) *
                    grid.voxel_volume);
  print_read_notice();

  phase_clock clock(set.settings->phase_times);
  // The values are the density times the cell volume: divided by it in bohr^3, in the
  // same pass as the sum, in file order.
  const values_scaling scaling =
      scaling_of(options.scaling, per_point_by_name(set), {"CHGCAR, AECCAR, CHG, PARCHG", "LOCPOT/ELFCAR"});
  grid.summary_note = scaling.line;
  // fabs because a left-handed lattice gives a negative triple product; 1.0 when the values are
  // kept.
  const double volume = scaling.divided ? std::fabs(triple_product(lattice)) : 1.0;
  double density_sum = 0.0;
  // Two paths to the same sum: with whole planes per slab, the values are handed to slabs while
  // reading and finish() returns the sum; otherwise the whole grid is read first and summed
  // afterwards.
  if (const std::size_t planes = record_order_slabs::planes_per_slab(grid); planes > 0) {
    const record_order_slabs::helpers helpers = record_order_slabs::helpers_for_unit(grid, planes, structure_unit);
    record_order_slabs slabs(grid, planes, volume, helpers.workers, helpers.where);
    read_plain_values(structure_unit, slabs.first_piece(), &slabs);
    density_sum = slabs.finish();
    clock.report("read");
  } else {
    read_plain_values(structure_unit, {grid.density.data(), grid.density.size()});
    clock.report("read");
    density_sum = add_values(0.0, grid.density.data(), grid.density.size(), volume);
  }
  clock.report("sum");
  // For a CHGCAR, each value (rho*V) divided by V and multiplied by the voxel volume adds up to
  // the electron count.
  print_sum_rho(density_sum * grid.voxel_volume);
  // The structure unit is closed before the grid file is written.
  close_unit(structure_unit);
  write_grid_file(set, grid);
}

}  // namespace conversion
