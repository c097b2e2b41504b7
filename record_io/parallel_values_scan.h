// The plain values of a byte range converted on several cores, with exactly the result
// of one scan_plain_values over the whole range (plain_values_scanner.h).
//
// scan_plain_values_parallel(first, last, out, scratch, workers) splits the range at
// line ends into one chunk a worker; the first chunk is converted straight into `out`,
// the others into `scratch`, and the chunks are joined in file order: the values up to
// the first chunk that stops early (a full array, or anything but a plain value), that
// chunk's stop, and the last record start passed. A chunk in which the array fills is
// converted again up to that value, so the stop lies just after it, as in one scan.
// The part after the last LF of the range is converted last, on the calling thread.
// `scratch` must hold scratch_needed(last - first, workers) doubles. With one worker,
// or a range too small to be worth splitting, it is one scan_plain_values.
// A caller that expects `out` to fill within the first `split_bytes` bytes of the range
// says so: the chunks then end at the first line end at or after that many bytes, and
// the rest of the range is converted after them on the calling thread, as far as `out`
// takes it, so that no core converts values past the last one wanted. The result is
// the same for any split_bytes; only the work differs.
//   "1 2\n3 4\n5 6\n" into 4, 2 workers -> 4 values, filled, stop after "4"
//   "1 2\n3 x\n5 6\n" into 6, 2 workers -> 3 values, irregular, stop at "x"
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "record_io/numeric/plain_values_scanner.h"

namespace record_io {

std::size_t scratch_needed(std::size_t range_bytes, int workers);

// The split_bytes for `values` more values, from `bytes_seen` that held `values_seen`
// values before, a little short so that the values lie beyond them: 100 after 1200
// bytes of 100 -> 1164; SIZE_MAX when nothing was seen yet.
std::size_t expected_bytes(std::size_t values, std::size_t bytes_seen, std::size_t values_seen);

values_scan_result scan_plain_values_parallel(const char* first, const char* last, std::span<double> out,
                                              std::span<double> scratch, int workers,
                                              std::size_t min_chunk_bytes = 64 * 1024,
                                              std::size_t split_bytes = SIZE_MAX);

// The same with exactly two chunks, the first ending at the first line end at or after
// `cut`: lets a test place the boundary at every position of a text.
values_scan_result scan_plain_values_cut(const char* first, const char* last, std::span<double> out,
                                         std::span<double> scratch, const char* cut);

}  // namespace record_io
