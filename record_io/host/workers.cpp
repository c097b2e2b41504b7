#include "record_io/host/workers.h"

#include <pthread.h>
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
  thread_pool() {
    (void)::pthread_atfork([] { pool().m_.lock(); }, [] { pool().m_.unlock(); },
                           [] {
                             // The child has no kept thread: fresh state, and a lock and
                             // condition no phantom waiter is recorded in.
                             thread_pool& p = pool();
                             p.idle_ = 0;
                             p.offered_.clear();
                             new (&p.m_) std::mutex;
                             new (&p.wake_) std::condition_variable;
                           });
  }

  static thread_pool& pool() {
    static thread_pool* const kept = new thread_pool;  // never destroyed: see above
    return *kept;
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

struct background_task::work {
  std::function<void()> body;
  std::function<void(int)> call{[this](int) { body(); }};
  share s;
};

background_task::background_task() : work_(std::make_unique<work>()) {}

background_task::~background_task() { wait(); }

bool background_task::start(std::function<void()> body) {
  wait();
  work& w = *work_;
  w.body = std::move(body);
  w.s.body = &w.call;
  w.s.count = 1;
  w.s.next = 0;
  try {
    running_ = thread_pool::pool().offer(w.s, 1) > 0;
  } catch (const std::bad_alloc&) {
    running_ = false;
  }
  if (!running_) {
    w.s.next = w.s.count;  // nobody is to run it
    thread_pool::pool().withdraw(w.s);
  }
  return running_;
}

void background_task::wait() {
  if (!running_) return;
  work_->s.run();  // not taken up yet: the caller runs it
  thread_pool::pool().withdraw(work_->s);
  running_ = false;
}

// Spare work: the shares offered, and the threads to wake when one is, under one lock.
// A piece is taken by index from its share as run_workers' bodies are; finish() withdraws
// the share and waits until no thread is in one of its pieces.
namespace {

struct spare_board {
  std::mutex m;
  std::vector<share*> offered;
  std::vector<const std::function<void()>*> watchers;

  static spare_board& board() {
    static spare_board* const kept = make();  // never destroyed, as the pool
    return *kept;
  }

  // A child made by fork has no thread that waits or offers: a fresh board, and a lock
  // no other thread holds.
  static spare_board* make() {
    spare_board* b = new spare_board;
    (void)::pthread_atfork([] { board().m.lock(); }, [] { board().m.unlock(); },
                           [] {
                             spare_board& c = board();
                             // No thread of the child is in a piece of them.
                             for (share* offered : c.offered) {
                               offered->helping = 0;
                               new (&offered->finished) std::condition_variable;
                             }
                             c.offered.clear();
                             c.watchers.clear();
                             new (&c.m) std::mutex;
                           });
    return b;
  }

};

}  // namespace

struct spare_work::work {
  std::function<void(int)> body;
  share s;
};

spare_work::spare_work() : work_(std::make_unique<work>()) {}

spare_work::~spare_work() { finish(); }

bool spare_work::offer(int pieces, std::function<void(int)> body) {
  finish();
  work& w = *work_;
  w.body = std::move(body);
  w.s.body = &w.body;
  w.s.count = pieces;
  w.s.next = 0;
  spare_board& b = spare_board::board();
  std::lock_guard<std::mutex> lock(b.m);
  try {
    b.offered.push_back(&w.s);
  } catch (const std::bad_alloc&) {
    return false;  // nothing offered: the caller does the work, and finish() nothing
  }
  offered_ = true;
  // Under the lock, so that no watch goes away meanwhile.
  for (const std::function<void()>* wake : b.watchers) (*wake)();
  return true;
}

void spare_work::finish() {
  if (!offered_) return;
  offered_ = false;
  share& s = work_->s;
  s.run();  // the pieces not begun
  spare_board& b = spare_board::board();
  std::unique_lock<std::mutex> lock(b.m);
  std::erase(b.offered, &s);
  s.finished.wait(lock, [&] { return s.helping == 0; });
}

bool run_spare_piece() {
  spare_board& b = spare_board::board();
  std::unique_lock<std::mutex> lock(b.m);
  for (share* s : b.offered) {
    if (s->next.load() >= s->count) continue;
    const int i = s->next.fetch_add(1);
    if (i >= s->count) continue;
    ++s->helping;
    lock.unlock();
    (*s->body)(i);
    lock.lock();
    if (--s->helping == 0) s->finished.notify_all();
    return true;
  }
  return false;
}

spare_work_watch::spare_work_watch(std::function<void()> wake) : wake_(std::move(wake)) {
  spare_board& b = spare_board::board();
  std::lock_guard<std::mutex> lock(b.m);
  b.watchers.push_back(&wake_);
}

spare_work_watch::~spare_work_watch() {
  spare_board& b = spare_board::board();
  std::lock_guard<std::mutex> lock(b.m);
  std::erase(b.watchers, &wake_);
}

}  // namespace record_io
