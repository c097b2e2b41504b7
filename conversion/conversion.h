// The converter: reads "rhogridmapper.in" in the working directory and converts each
// data set it names, one after the other:
//   <prefix><name>.xsf  ->  <prefix><name>.in    atoms file (text, CR LF records)
//                           <prefix><name>.data  grid file (six unformatted records)
// with a summary of every data set on the console. Lengths are read in angstrom and
// written in bohr. Any failure to open, read or write ends the run with a report on
// standard error and exit status 255; earlier data sets stay complete.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "conversion/program_settings.h"

namespace conversion {

struct vec3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

// A character value of fixed length: assignment pads with blanks on the right or cuts
// on the right; trimmed() drops the trailing blanks and keeps the leading ones.
template <std::size_t length>
struct fixed_text {
  char chars[length];

  fixed_text() { std::memset(chars, ' ', length); }
  explicit fixed_text(std::string_view text) { assign(text); }
  void assign(std::string_view text) {
    std::size_t n = std::min(text.size(), length);
    std::memcpy(chars, text.data(), n);
    std::memset(chars + n, ' ', length - n);
  }
  std::string_view all() const { return {chars, length}; }
  std::string_view trimmed() const {
    std::size_t n = length;
    while (n > 0 && chars[n - 1] == ' ') --n;
    return {chars, n};
  }
};

using entry_text = fixed_text<100>;      // a control-file entry
using file_name_text = fixed_text<256>;  // a composed file name, a scanned word

// The grid of one data set, from the grid block to the grid file.
struct density_grid {
  std::int32_t counts[3] = {0, 0, 0};  // points along each spanning vector, as read
  vec3 origin;                         // bohr
  double span_lengths[3] = {0, 0, 0};  // lengths of the whole spanning vectors, bohr
  vec3 steps[3];                       // spanning vector / (count - 1)
  double voxel_volume = 0.0;           // steps[2] . (steps[0] x steps[1]), signed
  double* density = nullptr;           // counts[0] x counts[1] x counts[2], first index fastest
  std::size_t extents[3] = {0, 0, 0};  // max(count, 0)
};

// 0.529177 as a single-precision literal, widened: 0.529177010059356689453125.
constexpr double bohr_in_angstrom = static_cast<double>(0.529177f);

// What a data set shares between its steps.
struct data_set {
  const entry_text* prefix;
  const entry_text* name;
  const program_settings* settings;
};

// trimmed prefix + trimmed name + extension, in a 256-character value:
//   ("run1/", "si", ".in") -> "run1/si.in" followed by 246 blanks
file_name_text compose_file_name(const data_set& set, std::string_view extension);

// Ends the run with a report when `file_name` is the control file itself (the same
// file, however it is named), before an output file replaces it.
void refuse_control_file(const file_name_text& file_name, std::int32_t unit);

// Reads one list-directed value per record from unit 10 until a value holds `keyword`.
void scan_for_keyword(std::string_view keyword);

// Atoms step: the PRIMCOORD block -> the atoms file and the console atom list.
void write_atoms_file(const data_set& set);

// Element symbol and minimum radius of an atom; the label is the symbol followed by
// the atom's index: (14, 12) -> "Si12", (1, 7) -> "H_7", (8, 105) -> "O_105",
// (14, 1000) -> "Si1000". An atomic number without an entry prints two warning lines
// and gives carbon's symbol and radius.
struct atom_label {
  char chars[16];   // symbol and decimal index, blank-padded
  std::size_t size;  // trimmed length
  std::string_view trimmed() const { return {chars, size}; }
};
void label_atom(std::int32_t atomic_number, std::int32_t atom_index, atom_label& label, double& min_radius);

// Density step: the DATAGRID_3D block -> the grid in bohr, cell volume and integral.
void read_density_grid(const data_set& set, density_grid& grid);

// c = a x b, one double operation per product and difference.
vec3 cross_product(const vec3& a, const vec3& b);

// Grid-file step: the six records, the console summary; releases the density array.
void write_grid_file(const data_set& set, density_grid& grid);

void convert_data_set(const data_set& set);

// The whole run; ends the process (status 0, or 255 after a failure report).
[[noreturn]] void run_converter();

}  // namespace conversion
