// A grid whose file gives the first index fastest (XSF, VASP), put into the grid
// record's order while it is read: the values come into a slab of K whole third-index
// planes (N1 x N2 x K values, as the file gives them); a full slab is summed and
// transposed into the array while the next one is being read, so the grid file is
// then written straight from the array.
//
// After the read the array holds the kept points only (kept_points, density_grid.h),
// third index fastest, first slowest: value (i, j, k) at (i * M2 + j) * M3 + k, the
// first M1 * M2 * M3 values being record 6 of the grid file as it stands.
//   counts 3 3 3 (periodic, M = 2), file values v1 .. v27 ->
//   array v1 v10 v4 v13 v2 v11 v5 v14 (points (1,1,1) (1,1,2) (1,2,1) ...)
// The sum is that of the kept points in file order (third index slowest, first
// fastest), each value first divided by `divisor` unless it is 1 (a VASP grid stored
// as density times cell volume): bit for bit the sum of a loop over the read array.
//
//   record_order_slabs slabs(grid, planes, divisor, workers);   // planes: 1 to 8
//   read(input_item(slabs.first_piece(), slabs));   // the statement asks for the pieces
//   double sum = slabs.finish();                    // grid.order is then `record`
// A value the statement does not give (a null, the values after a slash) is 0.0, as in
// an array read whole. With workers < 2 each slab is transposed on the reading thread.
// Otherwise a full slab is taken in, in pieces, beside the read: its sum first, then
// bands of first-index rows moved, the last band done clearing the slab. The pieces go
// to a kept thread, or (side_work::spare_time, beside a decompressing thread) to the
// time the decompressor and the reader would otherwise wait (record_io/host/workers.h:
// spare_work). When the reading thread needs the slab again it takes the pieces not
// yet begun itself, so that it waits at most for a piece under way.
//
// workers_for(grid, K, workers) is the count to construct with: 1 when a slab of K
// planes holds under 64 KiB of values, which the reading thread moves in a few
// microseconds, less than handing the slab over costs (a small grid starts no thread):
//   10 x 10 x 10, K 8, 2 workers -> 1;   300 x 300 x 300, K 5, 2 workers -> 2
// helpers_for_unit(grid, K, unit) is what to construct with for values read from `unit`:
// workers_for(grid, K, unit_workers(unit)) on a kept thread; where the unit's text is
// decompressed on a thread of its own (record_io/units.h: unit_spare_helper),
// workers_for(grid, K, 2) in spare time.
// planes_per_slab(grid) is K: as many planes (at most 8, for whole cache lines in the
// record) as two slabs fit in a budget of 8 MiB, and at least one while a plane fits in
// the budget (300 x 300 points: 5 planes; 500 x 500: 2; 1000 x 1000: 1); 0 for larger
// planes or a grid without values: such a grid is read whole and transposed as its
// record is written.
// Fails, ending the run with "Buffer allocation failed" (no statement), when the host
// refuses the slabs' memory. The transposition in the background is over whenever the
// object is gone, also when a failure of the read unwinds past it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "conversion/density_grid.h"
#include "record_io/host/workers.h"
#include "record_io/input_item.h"

namespace conversion {

class record_order_slabs final : public record_io::real_pieces {
 public:
  static std::size_t planes_per_slab(const density_grid& grid);
  static int workers_for(const density_grid& grid, std::size_t planes, int workers);
  struct helpers {
    int workers;
    record_io::side_work where;
  };
  static helpers helpers_for_unit(const density_grid& grid, std::size_t planes, std::int32_t unit);

  record_order_slabs(density_grid& grid, std::size_t planes, double divisor, int workers,
                     record_io::side_work helper = record_io::side_work::kept_thread);
  record_order_slabs(const record_order_slabs&) = delete;
  record_order_slabs& operator=(const record_order_slabs&) = delete;
  ~record_order_slabs();

  std::span<double> first_piece();
  std::span<double> next_piece() override;
  double finish();

 private:
  static constexpr std::size_t slab_budget = 8u << 20;
  static constexpr std::size_t most_planes = 8;
  static constexpr std::size_t background_minimum = 64u << 10;  // bytes of a slab

  static constexpr std::size_t band_rows = 16;  // first-index rows a piece moves

  struct slab {
    double* values = nullptr;
    std::size_t first_plane = 0, planes = 0;
    // Taking in: piece 0 is the sum, pieces 1 .. bands the moves.
    std::size_t bands = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> bands_done{0};
    std::atomic<bool> summed{false};
    std::atomic<bool> cleared{true};
  };

  std::span<double> hand_out(slab& s);
  void take_in(slab& s);
  void begin_take_in(slab& s);
  void take_pieces(slab& s);
  void take_piece(slab& s, std::size_t piece);
  bool start_side(slab& s);
  void reclaim(slab& s);

  density_grid& grid_;
  std::size_t n1_, n2_, n3_, plane_;
  std::size_t m_[3];
  std::size_t planes_;
  double divisor_;
  int workers_;
  slab slabs_[2];
  int current_ = 0;
  bool handed_out_ = false;      // slabs_[current_] is the piece being filled
  std::size_t next_plane_ = 0;   // the first plane not yet handed out
  double sum_ = 0.0;
  record_io::side_work helper_;
  slab* away_ = nullptr;  // the slab being taken in beside the read
  record_io::background_task task_;
  record_io::spare_work spare_;
};

}  // namespace conversion
