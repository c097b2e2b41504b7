// Running `rhogridmapper convert` in a child process, and reading back the grid file it
// writes, for the tests of the convert command. run_convert runs the shipped program;
// run_convert_with_faults runs the command in a child of the test program, whose host
// obeys a fault plan (record_io/host/fault_plan.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "conversion/convert_command.h"
#include "record_io/host/fault_plan.h"
#include "test_support.h"

namespace convert_support {

// `rhogridmapper convert <arguments>` in `dir`, with extra environment settings.
inline test_support::run_result run_convert(const test_support::temp_dir& dir, const std::vector<std::string>& arguments,
                                              const std::vector<std::string>& environment = {}) {
  return test_support::run_in_child(
      [&] {
        for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
        std::vector<char*> argv{const_cast<char*>(RGM_PROGRAM), const_cast<char*>("convert")};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(RGM_PROGRAM, argv.data());
        ::_exit(122);
      },
      dir.path().string());
}

// `rhogridmapper convert <arguments>` in `dir`, with `plan` in force for the whole
// command: a host that refuses what a test cannot make it refuse (root may write
// anywhere).
inline test_support::run_result run_convert_with_faults(const test_support::temp_dir& dir,
                                                        const std::vector<std::string>& arguments,
                                                        const record_io::platform::fault_plan& plan) {
  return test_support::run_in_child(
      [&] {
        record_io::platform::faults() = plan;
        std::vector<const char*> argv;
        for (const std::string& a : arguments) argv.push_back(a.c_str());
        const int status = conversion::run_convert_command(argv);
        std::fflush(nullptr);
        ::_exit(status);
      },
      dir.path().string());
}

// An integer as I4 prints it.
inline std::string i4(std::int32_t n) {
  std::string digits = std::to_string(n);
  return std::string(digits.size() < 4 ? 4 - digits.size() : 0, ' ') + digits;
}

// The six records of a grid file; mesh all -1 when the file is not six framed records.
struct grid_file {
  std::int32_t mesh[3] = {-1, -1, -1};
  double origin[3] = {0, 0, 0};
  double steps[3][3] = {};
  std::vector<double> values;
};

inline grid_file read_grid_file(const std::string& path) {
  const std::string bytes = test_support::read_file(path);
  grid_file g;
  std::size_t at = 0;
  std::vector<std::string> records;
  while (at + 4 <= bytes.size()) {
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data() + at, 4);
    if (at + 8 + length > bytes.size()) return g;
    records.push_back(bytes.substr(at + 4, length));
    at += 8 + length;
  }
  if (records.size() != 6 || at != bytes.size() || records[0].size() != 12) return g;
  std::memcpy(g.mesh, records[0].data(), 12);
  std::memcpy(g.origin, records[1].data(), 24);
  for (int d = 0; d < 3; ++d) std::memcpy(g.steps[d], records[2 + d].data(), 24);
  g.values.resize(records[5].size() / 8);
  std::memcpy(g.values.data(), records[5].data(), g.values.size() * 8);
  return g;
}

}  // namespace convert_support
