// Pages made present ahead of their first store, in pieces taken by whoever is free.
#include "record_io/pages_ahead.h"

#include <algorithm>

#include "record_io/host/platform.h"

namespace record_io {

void pages_ahead::start(void* block, std::size_t bytes, bool on_thread, task_priority priority) {
  stop();
  block_ = static_cast<char*>(block);
  bytes_ = bytes;
  pieces_ = (bytes + piece_bytes - 1) / piece_bytes;
  next_ = 0;
  if (on_thread && pieces_ > 0) (void)task_.start([this] { take_pieces(); }, priority);
}

void pages_ahead::complete() {
  take_pieces();
  task_.wait();
}

void pages_ahead::stop() {
  next_ = pieces_;
  task_.wait();
}

void pages_ahead::take_pieces() {
  for (std::size_t i; (i = next_.fetch_add(1)) < pieces_;) {
    const std::size_t at = i * piece_bytes;
    if (platform::make_pages_present(block_ + at, std::min(piece_bytes, bytes_ - at)) != 0) {
      // Refused: the stores fault what is left, as they would without this.
      next_ = pieces_;
      return;
    }
  }
}

}  // namespace record_io
