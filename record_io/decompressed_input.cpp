// The text of a compressed file, decompressed on a thread of its own.
#include "record_io/decompressed_input.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "record_io/input_window.h"

namespace record_io {

void decompressed_input_release::operator()(decompressed_input* input) const { delete input; }

decompressed_input::decompressed_input(compression kind, platform::file_handle handle, std::span<const char> first,
                                       const window_sizes& sizes)
    : stream_(
          kind,
          [handle](char* into, std::size_t capacity, std::size_t& got) {
            return platform::read_bytes(handle, into, capacity, got);
          },
          first),
      slot_bytes_(sizes.decompressed_piece),
      carried_bytes_(sizes.carried),
      ring_slots_(ring_slots(kind)) {}

std::unique_ptr<decompressed_input> decompressed_input::start(compression kind, platform::file_handle handle,
                                                              std::span<const char> first, const window_sizes& sizes) {
  std::unique_ptr<decompressed_input> input(new decompressed_input(kind, handle, first, sizes));
  // One block for the ring, so that it is taken in huge pages: the producer, which sets
  // the pace of the whole read, then meets a fault every 2 MiB of text on its first
  // round instead of one every 4 KiB. Each slot has the room for a carried rest in
  // front of it.
  const std::size_t stride = input->carried_bytes_ + input->slot_bytes_;
  if (stride < input->slot_bytes_ || stride > SIZE_MAX / input->ring_slots_) return nullptr;
  input->ring_ = static_cast<char*>(platform::allocate(stride * input->ring_slots_));
  if (input->ring_ == nullptr) return nullptr;
  for (std::size_t i = 0; i < input->ring_slots_; ++i) {
    input->slots_[i].bytes = input->ring_ + i * stride + input->carried_bytes_;
  }
  // Spare work offered from now on wakes whichever of the two threads waits.
  input->spare_watch_ = std::make_unique<spare_work_watch>([p = input.get()] {
    std::lock_guard<std::mutex> lock(p->mutex_);
    p->spare_offered_ = true;
    p->changed_.notify_all();
  });
  input->threaded_ = input->producer_.start([p = input.get()] { p->produce(); });
  return input;
}

decompressed_input::~decompressed_input() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  producer_.wait();
  platform::release(ring_);
}

// Waits until ready() holds (under the lock), taking up spare work meanwhile: the
// producer when the ring is full, the reader when it is empty. Pieces left when ready()
// comes are left to the other thread.
template <typename Ready>
void decompressed_input::wait_for(std::unique_lock<std::mutex>& lock, Ready ready) {
  for (;;) {
    changed_.wait(lock, [&] { return ready() || spare_offered_; });
    if (ready()) return;
    spare_offered_ = false;
    lock.unlock();
    bool more = true;
    while (more) {
      more = run_spare_piece();
      std::lock_guard<std::mutex> check(mutex_);
      if (more && ready()) {
        spare_offered_ = true;
        changed_.notify_all();
        break;
      }
    }
    lock.lock();
  }
}

// Decompresses into an empty slot until it holds `bytes` or the stream stops.
void decompressed_input::fill(slot& s, std::size_t bytes) {
  s.size = 0;
  s.taken = 0;
  while (s.size < bytes) {
    const decompressed_stream::piece p = stream_.next({s.bytes + s.size, bytes - s.size});
    if (p.what != outcome::piece) {
      s.stop = p;
      break;
    }
    s.size += p.size;
  }
  s.compressed_read = stream_.compressed_bytes();
}

void decompressed_input::produce() {
  // The first slot is handed over early, so that the reader starts on the header while
  // the rest is decompressed.
  bool first = true;
  for (std::size_t next = 0;; next = (next + 1) % ring_slots_) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wait_for(lock, [this] { return stopping_ || full_ < ring_slots_; });
      if (stopping_) return;
    }
    // The slot is empty and the reader does not look at it until it is counted full.
    slot& s = slots_[next];
    fill(s, first ? std::min(first_slot_bytes, slot_bytes_) : slot_bytes_);
    first = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++full_;
    }
    changed_.notify_all();
    if (s.stop.what != outcome::piece) return;
  }
}

// The slot the reader had is free for the producer again.
void decompressed_input::give_back_lent() {
  if (!lent_) return;
  lent_ = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    first_full_ = (first_full_ + 1) % ring_slots_;
    --full_;
  }
  changed_.notify_all();
}

decompressed_input::lent decompressed_input::lend(std::span<const char> carried) {
  slot* s;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The slot lent before holds the carried bytes until they are copied: it is given
    // back after, so the next is waited for beside it.
    const std::size_t held = lent_ ? 1 : 0;
    wait_for(lock, [this, held] { return full_ > held; });
    s = &slots_[(first_full_ + held) % ring_slots_];
  }
  lent result;
  result.bytes = s->bytes + s->taken;
  // The same slot (the last, which stays) or another: the bytes may overlap.
  if (!carried.empty()) std::memmove(result.bytes - carried.size(), carried.data(), carried.size());
  result.what.size = s->size - s->taken;
  s->taken = s->size;
  compressed_read_ = s->compressed_read;
  give_back_lent();
  if (s->stop.what != outcome::piece) {
    // The last slot stays, so that every later lend or take meets the stop again.
    result.what.stop = s->stop.what;
    result.what.error = s->stop.error;
    return result;
  }
  lent_ = true;
  return result;
}

decompressed_input::taken decompressed_input::take(std::span<char> into) {
  taken result;
  give_back_lent();
  if (!threaded_) {
    while (result.size < into.size()) {
      const decompressed_stream::piece p = stream_.next(into.subspan(result.size));
      compressed_read_ = stream_.compressed_bytes();
      if (p.what != outcome::piece) return {result.size, p.what, p.error};
      result.size += p.size;
    }
    return result;
  }
  while (result.size < into.size()) {
    slot* s;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Text in hand is returned rather than waited on with more: the reader converts
      // it while the producer goes on.
      if (result.size > 0 && full_ == 0) break;
      wait_for(lock, [this] { return full_ > 0; });
      s = &slots_[first_full_];
    }
    const std::size_t n = std::min(s->size - s->taken, into.size() - result.size);
    std::memcpy(into.data() + result.size, s->bytes + s->taken, n);
    s->taken += n;
    compressed_read_ = s->compressed_read;
    result.size += n;
    if (s->taken < s->size) break;  // into is full
    if (s->stop.what != outcome::piece) {
      // The last slot stays, so that every later take meets the stop again.
      result.stop = s->stop.what;
      result.error = s->stop.error;
      return result;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      first_full_ = (first_full_ + 1) % ring_slots_;
      --full_;
    }
    changed_.notify_all();
  }
  return result;
}

namespace {

[[noreturn]] void fail_decompression(const unit_connection& u, const decompressed_input::taken& t,
                                     statement_keyword statement) {
  switch (t.stop) {
    case decompressed_input::outcome::read_failed: fail_run_host(t.error, statement, u.number);
    case decompressed_input::outcome::no_memory: fail_run(code::buffer_allocation_failed, statement, u.number);
    case decompressed_input::outcome::cut_short:
      fail_run_with_text(u.file_name + ": compressed data cut short", statement, u.number);
    default: fail_run_with_text(u.file_name + ": compressed data damaged", statement, u.number);
  }
}

}  // namespace

std::size_t take_decompressed(unit_connection& u, std::span<char> into) {
  const decompressed_input::taken t = u.decompressed->take(into);
  if (t.stop != decompressed_input::outcome::piece && t.stop != decompressed_input::outcome::end) {
    fail_decompression(u, t, statement_keyword::read);
  }
  return t.size;
}

decompressed_input::lent lend_decompressed(unit_connection& u, std::span<const char> carried) {
  const decompressed_input::lent l = u.decompressed->lend(carried);
  if (l.what.stop != decompressed_input::outcome::piece && l.what.stop != decompressed_input::outcome::end) {
    fail_decompression(u, l.what, statement_keyword::read);
  }
  return l;
}

void check_decompressed_rest(unit_connection& u, statement_keyword statement) {
  // What the window holds stays for a failure's report while the ring goes on.
  keep_window_apart(u);
  char sink[64 * 1024];
  for (;;) {
    const decompressed_input::taken t = u.decompressed->take(sink);
    if (t.stop == decompressed_input::outcome::end) return;
    if (t.stop != decompressed_input::outcome::piece) fail_decompression(u, t, statement);
  }
}

void report_damage_first(run_failure& failure) {
  if (failure.statement() != statement_keyword::read) return;
  const bool about_the_text = failure.what_failed() == run_failure::kind::text ||
                              (failure.what_failed() == run_failure::kind::coded &&
                               failure.code() != code::buffer_allocation_failed);
  unit_connection* u = find_unit(failure.unit());
  if (!about_the_text || u == nullptr || !u->decompressed) return;
  try {
    check_decompressed_rest(*u, statement_keyword::read);
  } catch (const run_failure& damage) {
    failure = damage;
  }
}

compression decompress_unit(std::int32_t unit) {
  unit_connection& u = connected_unit(unit);
  if (u.decompressed || u.in_data || u.in_position != 0) programming_error("decompress_unit after a READ", unit);
  char first[magic_bytes_needed];
  std::size_t have = 0;
  while (have < sizeof first) {
    std::size_t got = 0;
    if (int err = platform::read_bytes(u.handle, first + have, sizeof first - have, got)) {
      fail_run_host(err, statement_keyword::read, unit);
    }
    if (got == 0) break;
    have += got;
  }
  const std::span<const char> taken(first, have);
  const compression kind = compression_of(taken);
  if (kind == compression::none) {
    // A regular file is read at offsets from its start; anything else keeps what was taken.
    if (!u.regular_file) {
      preload_window(u, taken);
      // And as much more as the pipe holds now, as a first READ would take: a layout is
      // told by the first records, not by the bytes that told the compression.
      if (have == sizeof first) (void)input_window(unit).refill();
    }
    return kind;
  }
  if (const std::string missing = decompressor_unavailable(kind); !missing.empty()) {
    u.regular_file = false;  // the place of the failure is the file, not a line of its bytes
    fail_run_with_text(u.file_name + ": " + missing, statement_keyword::read, unit);
  }
  u.decompressed.reset(decompressed_input::start(kind, u.handle, taken, u.settings.windows).release());
  if (!u.decompressed) fail_run(code::buffer_allocation_failed, statement_keyword::read, unit);
  // The producer keeps a core busy: the values are converted on the others, so that it
  // is never made to wait for a core by the scan it feeds.
  if (u.decompressed->threaded() && u.settings.workers > 1) {
    --u.settings.workers;
    u.spare_helper = true;
  }
  u.compressed_regular_file = u.regular_file;
  u.regular_file = false;  // offsets now count decompressed bytes, which only the stream has
  return kind;
}

}  // namespace record_io
