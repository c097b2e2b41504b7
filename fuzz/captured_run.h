// What a run inside a fuzz target writes, and where it may write files.
//
// run_captured(body) -> {status, out, err}: runs body() (a run of the record layer,
// which returns the guard's status) with standard output and error pointing at two
// in-memory files of this process, emptied before it; both descriptors are put back
// afterwards. The oracles compare two runs by these bytes. A sanitizer report during
// the run still goes to the real standard error.
// scratch_directory() -> a directory of our own under TMPDIR (or /dev/shm, a memory
// file system, when it is there; else /tmp), made once per process and removed at exit:
// "/dev/shm/rgm-fuzz-XXXXXX".
// empty_directory(d) removes every entry of d (not d itself); no recursion.
// read_whole_file(path) -> its bytes, "" when it cannot be read.
// write_whole_file(path, bytes, size) writes it or aborts.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace fuzz {

struct captured_run {
  int status = -1;
  std::string out;
  std::string err;
  bool operator==(const captured_run&) const = default;
};

captured_run run_captured(const std::function<int()>& body);

const char* scratch_directory();
void empty_directory(const char* directory);
std::string read_whole_file(const std::string& path);
void write_whole_file(const std::string& path, const void* bytes, std::size_t size);

// An oracle's verdict: two runs that must agree did not. Prints what differs and
// aborts, so that libFuzzer keeps the input as a crash.
[[noreturn]] void disagreement(const char* what, const std::string& first, const std::string& second);

}  // namespace fuzz
