/*
 * Splits a byte range at line ends into chunks and converts each chunk's plain values through
 * run_workers. Chunk 0 goes straight into the caller's array and the others into slices of
 * scratch. The results are then joined in file order, so the count, stop, reason and record start
 * equal those of one scan_plain_values over the range. scan_plain_values_parallel spreads the cuts
 * evenly over the lines, and scan_plain_values_cut places one cut where it is told; both hand
 * their bounds to scan_chunks, which converts what follows the last bound on the calling thread.
 */
#include "record_io/parallel_values_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "record_io/host/workers.h"

namespace record_io {

namespace {

// A value takes at least two bytes (a digit and what ends it), so a chunk of n bytes
// holds at most n / 2 + 1 values.
std::size_t most_values(std::size_t bytes) { return bytes / 2 + 1; }

// Gives the byte just after the first LF in [from, last), or last when there is none, so a cut
// moved here starts a chunk at the beginning of a line.
const char* after_line_end(const char* from, const char* last) {
  const void* lf = std::memchr(from, '\n', static_cast<std::size_t>(last - from));
  return lf == nullptr ? last : static_cast<const char*>(lf) + 1;
}

}  // namespace

// Chunk 0 uses no scratch, and each other chunk takes at most most_values of its bytes; the one
// added per worker covers the +1 that each chunk's bound adds.
std::size_t scratch_needed(std::size_t range_bytes, int workers) {
  return workers <= 1 ? 0 : most_values(range_bytes) + static_cast<std::size_t>(workers);
}

std::size_t expected_bytes(std::size_t values, std::size_t bytes_seen, std::size_t values_seen) {
  if (values_seen == 0) return SIZE_MAX;
  const double bytes = static_cast<double>(values) * static_cast<double>(bytes_seen) /
                       static_cast<double>(values_seen) * 0.97;
  // Estimates at or past 2^63 are given as SIZE_MAX, which keeps the conversion from double within
  // what size_t can hold.
  return bytes < 0x1p63 ? static_cast<std::size_t>(bytes) : SIZE_MAX;
}

namespace {

// Gives the byte just after the last LF in [first, last), or first when the range holds no LF.
const char* last_line_end(const char* first, const char* last) {
  for (const char* p = last; p > first; --p) {
    if (p[-1] == '\n') return p;
  }
  return first;
}

values_scan_result scan_chunks(const std::vector<const char*>& bounds, const char* last, std::span<double> out,
                               std::span<double> scratch);

}  // namespace

values_scan_result scan_plain_values_parallel(const char* first, const char* last, std::span<double> out,
                                              std::span<double> scratch, int workers,
                                              std::size_t min_chunk_bytes, std::size_t split_bytes) {
  const std::size_t range_bytes = static_cast<std::size_t>(last - first);
  // With split_bytes 1000, the chunks end at the first line end at or after byte 1000, and the
  // bytes beyond it go to the tail scan.
  const char* const split_end = split_bytes < range_bytes ? after_line_end(first + split_bytes, last) : last;
  const std::size_t bytes = static_cast<std::size_t>(split_end - first);
  // With the default min_chunk_bytes of 64 KiB, a region under 128 KiB is converted in one scan.
  if (workers <= 1 || bytes < 2 * min_chunk_bytes) return scan_plain_values(first, last, out);

  // Chunks end just after an LF; what follows the last LF is left for the end.
  const char* tail = last_line_end(first, split_end);
  // With no LF in the region there is no line boundary to cut at.
  if (tail == first) return scan_plain_values(first, last, out);
  std::vector<const char*> bounds{first};
  const std::size_t line_bytes = static_cast<std::size_t>(tail - first);
  for (int w = 1; w < workers; ++w) {
    // The w-th nominal cut, line_bytes * w / workers, moves to just past the next LF: with 1000
    // line bytes and 4 workers, that is past 250, 500 and 750. A cut that lands on an earlier cut
    // or on the tail, as several do inside one long line, is dropped, so there may be fewer chunks
    // than workers.
    const char* cut = after_line_end(first + line_bytes * static_cast<std::size_t>(w) / static_cast<std::size_t>(workers), tail);
    if (cut > bounds.back() && cut < tail) bounds.push_back(cut);
  }
  bounds.push_back(tail);
  return scan_chunks(bounds, last, out, scratch);
}

values_scan_result scan_plain_values_cut(const char* first, const char* last, std::span<double> out,
                                         std::span<double> scratch, const char* cut) {
  const char* tail = last_line_end(first, last);
  if (tail == first) return scan_plain_values(first, last, out);
  std::vector<const char*> bounds{first};
  // The cut is clamped into [first, tail] and moved past the next LF, so a cut inside the last
  // whole line lands on tail and leaves a single chunk.
  const char* at = after_line_end(std::min(std::max(cut, first), tail), tail);
  if (at > first && at < tail) bounds.push_back(at);
  bounds.push_back(tail);
  return scan_chunks(bounds, last, out, scratch);
}

namespace {

// Converts the chunks between `bounds` (each ending just after an LF; the last bound is
// where the part after the last LF begins) at once, then joins them in file order.
values_scan_result scan_chunks(const std::vector<const char*>& bounds, const char* last, std::span<double> out,
                               std::span<double> scratch) {
  const char* const tail = bounds.back();
  const std::size_t chunks = bounds.size() - 1;

  std::vector<values_scan_result> results(chunks);
  std::vector<std::span<double>> into(chunks);
  std::size_t used = 0;
  for (std::size_t c = 0; c < chunks; ++c) {
    if (c == 0) {
      into[c] = out;
    } else {
      // Capping at out.size() still lets a filling chunk be seen, because room never exceeds
      // out.size(): a full slice always shows converted >= room.
      const std::size_t n = std::min(most_values(static_cast<std::size_t>(bounds[c + 1] - bounds[c])), out.size());
      into[c] = scratch.subspan(used, n);
      used += n;
    }
  }
  // results and into are sized before the workers start, so each call writes only its own slot.
  run_workers(static_cast<int>(chunks), [&](int c) {
    results[c] = scan_plain_values(bounds[c], bounds[c + 1], into[c]);
  });

  values_scan_result joined;
  joined.record_start = results[0].record_start;
  for (std::size_t c = 0; c < chunks; ++c) {
    const values_scan_result& r = results[c];
    const std::size_t room = out.size() - joined.converted;
    // This applies only for c > 0, because chunk 0 was converted straight into out and its stop is
    // already that of one scan. For example, if out holds 4, chunk 0 gave 2 and chunk 1 gave 3 in
    // scratch, then room is 2 and chunk 1 is converted again into out[2..4].
    if (c > 0 && r.converted >= room) {
      // The array fills inside this chunk: convert it again, up to the last value.
      const values_scan_result again = scan_plain_values(bounds[c], bounds[c + 1], out.subspan(joined.converted));
      joined.converted += again.converted;
      joined.stop = again.stop;
      joined.reason = again.reason;
      joined.record_start = again.record_start != nullptr ? again.record_start : bounds[c];
      return joined;
    }
    if (c > 0) {
      if (r.converted > 0) std::memcpy(out.data() + joined.converted, into[c].data(), r.converted * sizeof(double));
      // A chunk that passed no record start of its own falls back to its first byte, which follows
      // an LF.
      joined.record_start = r.record_start != nullptr ? r.record_start : bounds[c];
    }
    joined.converted += r.converted;
    joined.stop = r.stop;
    joined.reason = r.reason;
    // Once a chunk stops early, the later chunks are discarded, since their values lie past the
    // stop a single scan would reach.
    if (r.reason != values_scan_stop::end_of_range) return joined;
  }
  // The bytes after the last bound (after the last LF, or beyond split_end) are scanned last, on
  // the calling thread, into what is left of out.
  if (tail == last) return joined;
  const values_scan_result rest = scan_plain_values(tail, last, out.subspan(joined.converted));
  joined.converted += rest.converted;
  joined.stop = rest.stop;
  joined.reason = rest.reason;
  joined.record_start = rest.record_start != nullptr ? rest.record_start : tail;
  return joined;
}

}  // namespace

}  // namespace record_io
