// The pages of a large block made present ahead of the stores that fill it, on a kept
// thread (host/workers.h): the host's cost of handing out memory (a fault a page, and on
// a virtual machine the host's own work for memory it took back) is paid on a core the
// caller leaves idle, 2 MiB at a time from the block's first byte on. A store into a
// piece already present faults no more. No byte of the block is ever changed: stores
// made meanwhile, anywhere in it, stay as they are.
//
//   pages_ahead p;
//   p.start(block, 216 << 20, true)   the pieces begin on a kept thread (108 of them);
//                           with false, or where no thread is to be had, none begins yet
//   p.start(block, 216 << 20, true, side_work::spare_time)   the pieces offered as spare
//                           work (host/workers.h), made in the time threads of the
//                           process would otherwise wait
//   p.complete()            the caller takes every piece not yet begun, then waits for
//                           those under way: afterwards every page of the block is
//                           present, where the host allows. Cheap once done, and a no-op
//                           before start
//   p.help()                the caller takes pieces not yet begun, and returns without
//                           waiting for those under way: from any thread, also while
//                           another is in complete(), so that a thread waiting for that
//                           one does not wait for the whole block
//   p.stop()                no piece begins after it; returns once none is under way
// The destructor stops. A host that refuses (platform.h: make_pages_present) ends the
// pieces silently, as if they were done: the stores then fault their pages as they come.
// Calls of start, complete and stop come one at a time, from any thread (the caller
// orders them); the pieces run on the calling thread and on the kept one.
#pragma once

#include <atomic>
#include <cstddef>

#include "record_io/host/workers.h"

namespace record_io {

class pages_ahead {
 public:
  static constexpr std::size_t piece_bytes = std::size_t{2} << 20;

  pages_ahead() = default;
  pages_ahead(const pages_ahead&) = delete;
  pages_ahead& operator=(const pages_ahead&) = delete;
  ~pages_ahead() { stop(); }

  void start(void* block, std::size_t bytes, bool on_thread, side_work where = side_work::kept_thread);
  void complete();
  void help() { take_pieces(); }
  void stop();

 private:
  void take_pieces();
  void take_piece();

  char* block_ = nullptr;
  std::size_t bytes_ = 0, pieces_ = 0;
  std::atomic<std::size_t> next_{0};
  background_task task_;
  spare_work spare_;
};

}  // namespace record_io
