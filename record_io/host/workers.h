// The cores a large read or a gathered record may use. A run stays one batch seen from
// outside: workers only convert and copy, in memory, inside a single statement, and
// the bytes of every output are the same for any number of them.
//
//   run_workers(n, body)  body(0) on the calling thread, body(1) ... body(n-1) on
//                   threads kept for the process (started when first wanted), or on
//                   the calling thread after body(0) when none is free; returns when
//                   all have returned. The bodies must not fail the run or touch
//                   units. Calls may come from several threads and from inside a body.
//                   A body that throws: the bodies already under way finish, those
//                   not begun are not run, and the call throws it.
//   background_task   one body on a kept thread while the caller goes on:
//                   start(body) -> true when a thread is to be had; false when none is
//                   (nothing started: the caller does the work itself). wait() returns
//                   once the body has returned, running it on the caller when no thread
//                   has taken it up yet; running() is true from a successful start
//                   until wait(). The destructor waits. Same rules for the body.
//                   start(body, task_priority::spare): on a kept thread of spare
//                   priority, which takes a core only when no other thread wants it
//                   (Linux: SCHED_IDLE; elsewhere, or where the host refuses, an
//                   ordinary thread of its own): work beside two threads that each
//                   keep a core busy, done in the time either of them waits for the
//                   other. Such a thread may not run at all while the machine is busy:
//                   a body for it is made of small pieces that the caller takes itself
//                   before it waits (pages_ahead.h, record_order_slabs.h), so that the
//                   wait is at most for the piece under way.
// The kept threads run with every signal blocked, so that a signal for the process is
// taken by a thread that runs statements.
#pragma once

#include <functional>
#include <memory>

namespace record_io {

void run_workers(int n, const std::function<void(int)>& body);

enum class task_priority { normal, spare };

class background_task {
 public:
  background_task();
  background_task(const background_task&) = delete;
  background_task& operator=(const background_task&) = delete;
  ~background_task();

  bool start(std::function<void()> body, task_priority priority = task_priority::normal);
  bool running() const { return running_; }
  void wait();

 private:
  struct work;
  std::unique_ptr<work> work_;
  bool running_ = false;
  task_priority priority_ = task_priority::normal;
};

}  // namespace record_io
