// Pages made present ahead of their first store, in pieces taken by whoever is free.
#include "record_io/pages_ahead.h"

#include <algorithm>
#include <climits>

#include "record_io/host/platform.h"

namespace record_io {

void pages_ahead::start(void* block, std::size_t bytes, bool on_thread, side_work where) {
  stop();
  block_ = static_cast<char*>(block);
  bytes_ = bytes;
  pieces_ = (bytes + piece_bytes - 1) / piece_bytes;
  next_ = 0;
  if (!on_thread || pieces_ == 0) return;
  if (where == side_work::spare_time) {
    (void)spare_.offer(static_cast<int>(std::min<std::size_t>(pieces_, INT_MAX)), [this](int) { take_piece(); });
  } else {
    (void)task_.start([this] { take_pieces(); });
  }
}

void pages_ahead::complete() {
  take_pieces();
  spare_.finish();
  task_.wait();
}

void pages_ahead::stop() {
  next_ = pieces_;
  spare_.finish();
  task_.wait();
}

void pages_ahead::take_pieces() {
  while (next_.load() < pieces_) take_piece();
}

void pages_ahead::take_piece() {
  const std::size_t i = next_.fetch_add(1);
  if (i >= pieces_) return;
  const std::size_t at = i * piece_bytes;
  if (platform::make_pages_present(block_ + at, std::min(piece_bytes, bytes_ - at)) != 0) {
    // Refused: the stores fault what is left, as they would without this.
    next_ = pieces_;
  }
}

}  // namespace record_io
