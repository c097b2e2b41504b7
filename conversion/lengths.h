// Lengths: a vector of three doubles and the bohr in angstrom by which every length
// read is divided (x / bohr_in_angstrom, never x * its reciprocal: the last bit of the
// written values depends on it). 1.0 angstrom -> 1.88972612... bohr.
#pragma once

namespace conversion {

struct vec3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

// 0.529177 as a single-precision literal, widened: 0.529177010059356689453125.
constexpr double bohr_in_angstrom = static_cast<double>(0.529177f);

}  // namespace conversion
