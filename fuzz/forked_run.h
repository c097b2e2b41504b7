// Running one fuzz input in a child process, for code that ends the process itself.
//
// run_forked(body, limits) forks; the child sends its standard output to /dev/null and
// its standard error to a scratch file, runs body() (which is expected to end the
// process), and ends. The parent waits and judges how the child ended:
//   exit status 0 or 255 (a finished run, or a run that reported a failure)
//                                          -> returns: the input is handled
//   any other status (a sanitizer report exits 1, libFuzzer's own handlers 77 and
//   the leak check below 86), a signal, more than limits.seconds of processor time
//   (user and system, so a loaded machine does not stretch it) or more than
//   limits.rss_mb of resident memory
//                                          -> the child's standard error is copied
//                                             to ours and the parent aborts, so
//                                             libFuzzer records the input as a crash
// When the child ends through _Exit (the record layer's only way out), a leak check
// runs first (for the first 256 inputs of a process, then for one in
// FUZZ_LEAK_CHECK_EVERY, default 8), and the coverage counters it gathered are handed
// to the parent, so libFuzzer's guidance sees the code the child ran. body() returning normally counts
// as status 0.
#pragma once

#include <functional>

namespace fuzz {

struct child_limits {
  double seconds = 10.0;
  long rss_mb = 1024;
};

void run_forked(const std::function<void()>& body, const child_limits& limits = {});

// A directory of our own under TMPDIR (or /tmp), made once per process and removed at
// exit: "/tmp/rgm-fuzz-XXXXXX".
const char* scratch_directory();

// Removes every entry of `directory` (not the directory itself); no recursion.
void empty_directory(const char* directory);

}  // namespace fuzz
