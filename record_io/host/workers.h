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
//   spare_work      pieces of work for the time threads of the process would otherwise
//                   wait, with no thread of their own: beside a producer and a consumer
//                   that each keep a core busy (a decompressing thread and the reader), a
//                   third thread would take a core from one of them.
//                   offer(n, body) offers body(0) .. body(n - 1); false when there is no
//                   room to offer it: nothing is offered, the caller does the work itself,
//                   and finish() runs nothing.
//                   finish() runs the pieces not begun yet on the caller, then waits for
//                   those under way; the destructor finishes. One offer at a time.
//                   run_spare_piece() -> true after running one offered piece on the
//                   calling thread; false when none is offered. A thread about to wait
//                   for something else calls it first, and keeps a spare_work_watch
//                   meanwhile: watch(wake) calls wake() whenever pieces are offered, so
//                   that a thread asleep takes them up.
//                   A piece never waits for a thread that may be waiting for it: it
//                   runs on normal threads that are busy or waiting, so the wait in
//                   finish() is at most for pieces under way, however busy the machine.
// The kept threads run with every signal blocked, so that a signal for the process is
// taken by a thread that runs statements.
#pragma once

#include <functional>
#include <memory>

namespace record_io {

void run_workers(int n, const std::function<void(int)>& body);

// Where the work that goes with a read runs: on a kept thread, or in the time the
// threads of a decompressed read wait (spare_work).
enum class side_work { kept_thread, spare_time };

class spare_work {
 public:
  spare_work();
  spare_work(const spare_work&) = delete;
  spare_work& operator=(const spare_work&) = delete;
  ~spare_work();

  bool offer(int pieces, std::function<void(int)> body);
  void finish();

 private:
  struct work;
  std::unique_ptr<work> work_;
  bool offered_ = false;
};

bool run_spare_piece();

class spare_work_watch {
 public:
  explicit spare_work_watch(std::function<void()> wake);
  spare_work_watch(const spare_work_watch&) = delete;
  spare_work_watch& operator=(const spare_work_watch&) = delete;
  ~spare_work_watch();

 private:
  std::function<void()> wake_;
};

class background_task {
 public:
  background_task();
  background_task(const background_task&) = delete;
  background_task& operator=(const background_task&) = delete;
  ~background_task();

  bool start(std::function<void()> body);
  bool running() const { return running_; }
  void wait();

 private:
  struct work;
  std::unique_ptr<work> work_;
  bool running_ = false;
};

}  // namespace record_io
