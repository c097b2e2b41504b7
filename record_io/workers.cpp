/*
 * Picks how many worker threads to use, from an environment setting or the usable cores, and runs
 * a body once for each worker index. When no more threads can be started, the calling thread runs
 * the remaining indices itself.
 */
#include "record_io/workers.h"

#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "record_io/platform.h"

namespace record_io {

// A set value must be all digits and from 1 to 64: "12" gives 12, while "0", "65", "4x" and ""
// fall back to the cores, capped at 8 and never below 1.
int worker_count_from(bool set, const char* value, unsigned cores) {
  if (set) {
    int n = 0;
    const char* p = value;
    while (*p >= '0' && *p <= '9' && n <= 64) n = n * 10 + (*p++ - '0');
    if (*p == '\0' && p != value && n >= 1 && n <= 64) return n;
  }
  if (cores == 0) return 1;
  return cores > 8 ? 8 : static_cast<int>(cores);
}

int worker_count() {
  // Worked out once, on the first call, as a function-local static.
  static const int count = [] {
    std::string value;
    bool set = platform::environment_value("RHOGRIDMAPPER_THREADS", value);
    return worker_count_from(set, value.c_str(), platform::usable_cores());
  }();
  return count;
}

void run_workers(int n, const std::function<void(int)>& body) {
  std::vector<std::thread> others;
  others.reserve(n > 1 ? static_cast<std::size_t>(n - 1) : 0);
  int started = 1;
  try {
    for (; started < n; ++started) others.emplace_back(body, started);
  } catch (const std::system_error&) {
    // No thread to be had: the calling thread does the rest of the work itself.
  }
  // Index 0 always runs on the calling thread; indices whose thread could not start run after it,
  // one by one.
  body(0);
  for (int w = started; w < n; ++w) body(w);
  for (std::thread& t : others) t.join();
}

}  // namespace record_io
