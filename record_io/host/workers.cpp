#include "record_io/host/workers.h"

#include "record_io/host/process.h"

#include <system_error>
#include <thread>
#include <vector>

namespace record_io {

void run_workers(int n, const std::function<void(int)>& body) {
  std::vector<std::thread> others;
  others.reserve(n > 1 ? static_cast<std::size_t>(n - 1) : 0);
  int started = 1;
  try {
    const platform::stop_signals_held held;  // the threads started keep them held
    for (; started < n; ++started) others.emplace_back(body, started);
  } catch (const std::system_error&) {
    // No thread to be had: the calling thread does the rest of the work itself.
  } catch (...) {
    // Memory refused (the run's failure): the threads started finish their parts first.
    for (std::thread& t : others) t.join();
    throw;
  }
  body(0);
  for (int w = started; w < n; ++w) body(w);
  for (std::thread& t : others) t.join();
}

}  // namespace record_io

namespace record_io {

bool background_task::start(std::function<void()> body) {
  wait();
  try {
    const platform::stop_signals_held held;  // the thread keeps them held
    thread_ = std::thread(std::move(body));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void background_task::wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace record_io
