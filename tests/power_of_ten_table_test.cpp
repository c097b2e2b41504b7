// The committed table of powers of ten is exactly what its generator writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Runs the command through the shell and returns its standard output; status receives pclose's
// wait status, or -1 when popen fails.
std::string command_output(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return out;
  }
  char block[4096];
  // Reads blocks until fread returns 0, at the end of output or on an error.
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, n);
  status = ::pclose(pipe);
  return out;
}

TEST(PowerOfTenTable, IsWhatTheGeneratorWrites) {
  // RGM_SOURCE_DIR must be defined by the build as the source tree's path.
  const std::string source = RGM_SOURCE_DIR;
  int status = 0;
  const std::string generated = command_output("python3 '" + source + "/tools/gen_power_of_ten_table.py'", status);
  ASSERT_EQ(status, 0) << "the generator did not run (python3 on the PATH?)";
  // Opened in binary mode so that line endings compare byte for byte with the generator's output.
  std::ifstream in(source + "/record_io/numeric/power_of_ten_table.h", std::ios::binary);
  const std::string committed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A missing file reads as empty, and this check stops it from being compared at all.
  ASSERT_FALSE(committed.empty());
  EXPECT_EQ(generated, committed) << "regenerate: python3 tools/gen_power_of_ten_table.py record_io/numeric/power_of_ten_table.h";
}

}  // namespace
