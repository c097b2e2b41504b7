#include "record_io/host/workers.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace record_io {

// The threads behind run_workers, started when first wanted and kept for the rest of the
// process: a large read asks for workers at every window, and a thread started afresh
// each time costs its start and the faults of its stack again.
//
// A call's bodies 1 .. n-1 are a share, taken one index at a time by whoever is free: the
// kept threads, and the caller itself once its own body is done, so that a call never
// waits for a thread that is busy elsewhere. A kept thread runs with every signal blocked:
// a signal meant for the process goes to the thread that runs the statements (a blocked
// read is ended by it), never to an idle helper. Kept threads are never joined: the
// process ends with them asleep. A child made by fork has none of them and starts its own.
// The threads of spare priority are a second pool of the same kind, each lowered once,
// when it starts: a thread raised again would need a privilege.
namespace {

struct share {
  const std::function<void(int)>* body = nullptr;
  int count = 0;
  std::atomic<int> next{0};
  int helping = 0;  // kept threads at work on it, under the pool's lock
  std::condition_variable finished;

  // Runs bodies until none is left.
  void run() {
    for (int i; (i = next.fetch_add(1)) < count;) (*body)(i);
  }
};

class thread_pool {
 public:
  explicit thread_pool(task_priority priority) : priority_(priority) {}

  static thread_pool& pool(task_priority priority = task_priority::normal) {
    // Never destroyed: see above.
    static thread_pool* const normal = make(task_priority::normal);
    static thread_pool* const spare = make(task_priority::spare);
    return priority == task_priority::spare ? *spare : *normal;
  }

  // Offers the share to up to `helpers` kept threads, starting threads while fewer are
  // idle; how many idle threads there are to take it up.
  int offer(share& s, int helpers) {
    std::lock_guard<std::mutex> lock(m_);
    while (idle_ < helpers && start_thread()) ++idle_;
    offered_.push_back(&s);
    wake_.notify_all();
    return idle_;
  }

  // Returns once no kept thread works on the share any more; none takes it up after.
  void withdraw(share& s) {
    std::unique_lock<std::mutex> lock(m_);
    remove(s);
    s.finished.wait(lock, [&] { return s.helping == 0; });
  }

 private:
  static thread_pool* make(task_priority priority) {
    thread_pool* p = new thread_pool(priority);
    if (priority == task_priority::spare) {
      (void)::pthread_atfork([] { pool(task_priority::spare).m_.lock(); },
                             [] { pool(task_priority::spare).m_.unlock(); },
                             [] { pool(task_priority::spare).forget_threads(); });
    } else {
      (void)::pthread_atfork([] { pool().m_.lock(); }, [] { pool().m_.unlock(); }, [] { pool().forget_threads(); });
    }
    return p;
  }

  // In a child of fork: no kept thread, fresh state, and a lock and condition no
  // phantom waiter is recorded in.
  void forget_threads() {
    idle_ = 0;
    offered_.clear();
    new (&m_) std::mutex;
    new (&wake_) std::condition_variable;
  }

  bool start_thread() {
    sigset_t all, before;
    sigfillset(&all);
    (void)::pthread_sigmask(SIG_SETMASK, &all, &before);
    bool started = true;
    try {
      std::thread([this] { serve(); }).detach();
    } catch (const std::system_error&) {
      started = false;
    }
    (void)::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
  }

  void remove(share& s) {
    for (auto it = offered_.begin(); it != offered_.end(); ++it) {
      if (*it == &s) {
        offered_.erase(it);
        return;
      }
    }
  }

  void serve() {
    if (priority_ == task_priority::spare) lower_to_spare_priority();
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      wake_.wait(lock, [&] { return !offered_.empty(); });
      share& s = *offered_.front();
      if (s.next.load() >= s.count) {
        remove(s);
        continue;
      }
      ++s.helping;
      --idle_;
      lock.unlock();
      s.run();
      lock.lock();
      ++idle_;
      if (--s.helping == 0) s.finished.notify_all();
    }
  }

  // Where the host has no such class, or refuses, the thread stays as it is.
  static void lower_to_spare_priority() {
#if defined(SCHED_IDLE)
    sched_param none{};
    (void)::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &none);
#endif
  }

  const task_priority priority_;
  std::mutex m_;
  std::condition_variable wake_;
  std::vector<share*> offered_;  // shares that may still hold bodies not taken
  int idle_ = 0;
};

}  // namespace

void run_workers(int n, const std::function<void(int)>& body) {
  if (n <= 1) {
    if (n == 1) body(0);
    return;
  }
  share s;
  s.body = &body;
  s.count = n;
  s.next = 1;  // body(0) is the caller's
  thread_pool& p = thread_pool::pool();
  try {
    (void)p.offer(s, n - 1);
  } catch (const std::bad_alloc&) {
    // No room to offer it: the caller runs every body itself.
  }
  std::exception_ptr failed;
  try {
    body(0);
    s.run();
  } catch (...) {
    failed = std::current_exception();
    s.next = s.count;  // bodies not yet taken are not run
  }
  // Bodies taken by the kept threads finish before the call returns or throws.
  p.withdraw(s);
  if (failed) std::rethrow_exception(failed);
}

}  // namespace record_io

namespace record_io {

struct background_task::work {
  std::function<void()> body;
  std::function<void(int)> call{[this](int) { body(); }};
  share s;
};

background_task::background_task() : work_(std::make_unique<work>()) {}

background_task::~background_task() { wait(); }

bool background_task::start(std::function<void()> body, task_priority priority) {
  wait();
  priority_ = priority;
  work& w = *work_;
  w.body = std::move(body);
  w.s.body = &w.call;
  w.s.count = 1;
  w.s.next = 0;
  try {
    running_ = thread_pool::pool(priority).offer(w.s, 1) > 0;
  } catch (const std::bad_alloc&) {
    running_ = false;
  }
  if (!running_) {
    w.s.next = w.s.count;  // nobody is to run it
    thread_pool::pool(priority).withdraw(w.s);
  }
  return running_;
}

void background_task::wait() {
  if (!running_) return;
  work_->s.run();  // not taken up yet: the caller runs it
  thread_pool::pool(priority_).withdraw(work_->s);
  running_ = false;
}

}  // namespace record_io
