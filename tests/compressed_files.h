// Compressed copies of test inputs, made by the compressors' own command-line tools.
#pragma once

#include <cstdlib>
#include <string>

#include "test_support.h"

namespace test_support {

inline const std::string volumetric_corpus = std::string(RGM_SOURCE_DIR) + "/../shared/corpus-volumetric";

// `plain` compressed by the shell command `tool` (reading standard input, writing
// standard output), e.g. "gzip -c -n".
inline std::string compressed_with(const std::string& tool, const std::string& plain) {
  temp_dir dir;
  write_file(dir.file("plain"), plain);
  const std::string command = tool + " < '" + dir.file("plain") + "' > '" + dir.file("packed") + "'";
  if (std::system(command.c_str()) != 0) return {};
  return read_file(dir.file("packed"));
}

// The compressors' commands, one for each format.
struct compressor {
  const char* name;
  const char* command;
};
inline const compressor compressors[] = {
    {"gzip", "gzip -c -n -6"},
    {"igzip", "igzip -c -n"},
    {"xz", "xz -c -6"},
    {"zstd", "zstd -q -c -3"},
    {"bzip2", "bzip2 -c -9"},
};

}  // namespace test_support
