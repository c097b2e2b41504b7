// The cores a large read or a gathered record may use. A run stays one batch seen from
// outside: workers only convert and copy, in memory, inside a single statement, and
// the bytes of every output are the same for any number of them.
//
//   run_workers(n, body)  body(0) on the calling thread, body(1) ... body(n-1) on
//                   threads of their own; returns when all have returned. The bodies
//                   must not fail the run or touch units.
//   background_task   one body on a thread of its own while the caller goes on:
//                   start(body) -> true when it runs; false when no thread is to be had
//                   (nothing started: the caller does the work itself). wait() returns
//                   once the body has returned; running() is true from a successful
//                   start until wait(). The destructor waits. Same rules for the body.
// Their threads hold the stop signals (process.h): a stop signal goes to the thread
// that reads or writes a file.
#pragma once

#include <functional>
#include <thread>

namespace record_io {

void run_workers(int n, const std::function<void(int)>& body);

class background_task {
 public:
  background_task() = default;
  background_task(const background_task&) = delete;
  background_task& operator=(const background_task&) = delete;
  ~background_task() { wait(); }

  bool start(std::function<void()> body);
  bool running() const { return thread_.joinable(); }
  void wait();

 private:
  std::thread thread_;
};

}  // namespace record_io
