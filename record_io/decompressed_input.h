// The decompressed text of a unit's compressed file, made on a thread of its own ahead
// of the statements that read it. Private to the record layer: units.h has the
// statement (decompress_unit), input_window.cpp takes the bytes, units.cpp checks the
// rest of the stream when the unit is closed.
//
//   decompressed_input::start(kind, handle, first, sizes) -> the producer, running: it
//       reads the compressed file from `handle` (after the bytes `first` already taken
//       from it), decompresses piece by piece into a ring of ring_slots(kind) slots of
//       sizes.decompressed_piece bytes, each with sizes.carried bytes of room in front
//       of it, and waits while all of them are full, so at most that much of the text
//       is held at any time. The first slot is handed over at first_slot_bytes (or the
//       slot's size, if smaller), so that the reader has the header early. nullptr
//       when the memory of the ring is refused. Without a thread to be had, take()
//       decompresses on the caller's thread instead (and lend() is not to be used).
//   take(into) -> bytes copied into `into` and how the stream stopped. As a pipe
//       gives: at least one byte unless it stopped, and, once it has some, no more
//       than the producer has ready (a 4 MiB window may come back with the first
//       64 KiB of the text); without a thread, size < into.size() only when it
//       stopped. A stop (end, or a failure) is returned again by every later take.
//       A slot lent before is given back first.
//   lend(carried) -> the next bytes of the text where they were decompressed, in the
//       ring, with the `carried` bytes (at most sizes.carried; they may lie in the
//       slot lent before) copied just in front of them: the reader sees
//       [bytes - carried.size(), bytes + size) as one run of text, without the text
//       itself being copied. Then the slot lent before is given back; this one is the
//       reader's until the next lend or take. Size and stop as take() gives them, with
//       no more than one slot's bytes:
//         slots "ab" "cd", lend({}) -> "ab";  lend("b") -> "bcd" (bytes at 'c', size 2)
//   compressed_read() -> bytes of the compressed file read by the time the text taken
//       or lent so far was decompressed (the reader's position in the file, to the
//       decompressor's read-ahead of at most one piece of input): what a READ's
//       progress line counts (read_progress.h). 0 before the first take or lend.
//   While either thread waits (the producer for room, the reader for text) it takes up
//   spare work (host/workers.h): the work that goes with the values, in the time the
//   one that sets the pace leaves the other idle.
//   The destructor stops the producer and waits for it.
//
// take_decompressed(u, into)   take() for the unit's window: the bytes, 0 once the
//       stream has ended; a failure ends the run for READ on the unit:
//         damaged     -> 10004-style runtime report "<file>: compressed data damaged"
//         cut short   -> "<file>: compressed data cut short"
//         read error  -> the host's code;  no memory -> 10004
// lend_decompressed(u, carried)   lend() for the unit's window: the bytes (size 0 once
//       the stream has ended), failing as take_decompressed does.
// check_decompressed_rest(u, statement)   decompresses what no statement read and fails
//       the same way, for `statement`, when that part is damaged or cut short: the
//       checks of a format (CRC, sizes) sit at the end of a member, after the values.
// report_damage_first(failure)   a READ on a compressed unit failed for what it read
//       ("Illegal character in numeric input", the caller's own text): when the rest of
//       the stream is damaged or cut short, `failure` becomes that failure, for READ,
//       since the text that failed may be made of the damaged bytes. Any other failure
//       (memory, a stop signal, another statement or unit) stays as it is.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "record_io/decompress/decompressed_stream.h"
#include "record_io/host/platform.h"
#include "record_io/host/workers.h"
#include "record_io/run_end.h"
#include "record_io/run_settings.h"
#include "record_io/unit_connection.h"

namespace record_io {

class decompressed_input {
 public:
  // The ring holds what the decompressor makes while the reader is held up at the
  // start, making the grid file's pages present (some 40 ms of work at 300^3): gzip,
  // which inflates at about 1 GB/s and so sets the pace of the read, gets 32 pieces of
  // 1 MiB. zstd decompresses faster than the values are converted, so the reader sets
  // the pace and 8 keep it fed; xz and bzip2 make a few MiB in that time.
  //   ring_slots(compression::gzip) -> 32;  ring_slots(compression::zstd) -> 8
  static constexpr std::size_t slot_count = 32;  // the most
  static constexpr std::size_t ring_slots(compression kind) { return kind == compression::gzip ? 32 : 8; }
  static constexpr std::size_t first_slot_bytes = 64 * 1024;

  using outcome = decompressed_stream::outcome;
  struct taken {
    std::size_t size = 0;
    outcome stop = outcome::piece;  // piece: not stopped
    int error = 0;
  };

  struct lent {
    char* bytes = nullptr;
    taken what;
  };

  static std::unique_ptr<decompressed_input> start(compression kind, platform::file_handle handle,
                                                   std::span<const char> first, const window_sizes& sizes);
  ~decompressed_input();
  decompressed_input(const decompressed_input&) = delete;
  decompressed_input& operator=(const decompressed_input&) = delete;

  taken take(std::span<char> into);
  lent lend(std::span<const char> carried);
  // Whether the text is made on a thread of its own (else take() decompresses).
  bool threaded() const { return threaded_; }
  // The reader's side only.
  std::uint64_t compressed_read() const { return compressed_read_; }

 private:
  struct slot {
    char* bytes = nullptr;
    std::size_t size = 0;     // decompressed bytes in it
    std::size_t taken = 0;    // of which the reader has taken these
    decompressed_stream::piece stop{outcome::piece, 0, 0};  // how the stream stopped after them
    std::uint64_t compressed_read = 0;  // the stream's compressed bytes once they were made
  };

  decompressed_input(compression kind, platform::file_handle handle, std::span<const char> first,
                     const window_sizes& sizes);
  void produce();
  void fill(slot& s, std::size_t bytes);
  void give_back_lent();
  template <typename Ready>
  void wait_for(std::unique_lock<std::mutex>& lock, Ready ready);

  decompressed_stream stream_;
  char* ring_ = nullptr;  // the slots' bytes, one after the other
  slot slots_[slot_count];
  std::size_t first_full_ = 0;  // the ring: slots [first_full_, first_full_ + full_) hold text
  std::size_t full_ = 0;
  std::size_t slot_bytes_, carried_bytes_;
  std::size_t ring_slots_;  // of slots_, those in use
  bool lent_ = false;  // slots_[first_full_] is the reader's, counted full until given back
  bool stopping_ = false;
  bool threaded_ = false;
  std::uint64_t compressed_read_ = 0;  // the reader's
  std::mutex mutex_;
  std::condition_variable changed_;
  bool spare_offered_ = true;  // spare work may wait to be taken up
  background_task producer_;
  std::unique_ptr<spare_work_watch> spare_watch_;  // gone first: no wake-up after the object
};

std::size_t take_decompressed(unit_connection& u, std::span<char> into);
decompressed_input::lent lend_decompressed(unit_connection& u, std::span<const char> carried);
void check_decompressed_rest(unit_connection& u, statement_keyword statement);
void report_damage_first(run_failure& failure);

}  // namespace record_io
