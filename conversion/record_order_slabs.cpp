// A grid read a slab of planes at a time into the grid record's order.
#include "conversion/record_order_slabs.h"

#include <algorithm>
#include <cstring>

#include "record_io/record_io.h"

namespace conversion {

using namespace record_io;

namespace {

// The kept points of a slab's planes moved to their record places: point (i, j) of
// plane p to record[(i * m2 + j) * m3 + p]. Eight first-index points at a time, so that
// one cache line of each plane is read, and each point's run of planes (a number fixed
// at compile time) lands in one place of the record.
struct plane_runs {
  double* record;       // at the slab's first plane
  const double* slab;
  std::size_t plane, n1, m1, m2, m3;

  // Rows [first_row, last_row) of the first index.
  template <std::size_t planes>
  void move(std::size_t first_row, std::size_t last_row) const {
    constexpr std::size_t tile = 8;
    for (std::size_t i0 = first_row; i0 < last_row; i0 += tile) {
      const std::size_t i1 = std::min(i0 + tile, last_row);
      for (std::size_t j = 0; j < m2; ++j) {
        for (std::size_t i = i0; i < i1; ++i) {
          double* to = record + (i * m2 + j) * m3;
          const double* from = slab + j * n1 + i;
          for (std::size_t p = 0; p < planes; ++p) to[p] = from[p * plane];
        }
      }
    }
  }
};

}  // namespace

std::size_t record_order_slabs::planes_per_slab(const density_grid& grid) {
  const std::size_t plane = grid.extents[0] * grid.extents[1];
  if (plane == 0 || grid.extents[2] == 0) return 0;
  // The array of these values is held, so a plane's bytes, twice, cannot overflow.
  const std::size_t plane_bytes = plane * sizeof(double);
  if (plane_bytes > slab_budget) return 0;
  const std::size_t fit = std::max<std::size_t>(slab_budget / (2 * plane_bytes), 1);
  return std::min({fit, most_planes, grid.extents[2]});
}

int record_order_slabs::workers_for(const density_grid& grid, std::size_t planes, int workers) {
  const std::size_t slab_bytes = grid.extents[0] * grid.extents[1] * std::min(planes, most_planes) * sizeof(double);
  return slab_bytes < background_minimum ? 1 : workers;
}

record_order_slabs::helpers record_order_slabs::helpers_for_unit(const density_grid& grid, std::size_t planes,
                                                                 std::int32_t unit) {
  if (unit_spare_helper(unit)) return {workers_for(grid, planes, 2), side_work::spare_time};
  return {workers_for(grid, planes, unit_workers(unit)), side_work::kept_thread};
}

record_order_slabs::record_order_slabs(density_grid& grid, std::size_t planes, double divisor, int workers,
                                       side_work helper)
    : grid_(grid),
      n1_(grid.extents[0]),
      n2_(grid.extents[1]),
      n3_(grid.extents[2]),
      plane_(n1_ * n2_),
      planes_(std::clamp<std::size_t>(planes, 1, most_planes)),
      divisor_(divisor),
      workers_(workers),
      helper_(helper) {
  for (int d = 0; d < 3; ++d) m_[d] = kept_points(grid, d);
  // Both slabs in one block: its pages are touched at once, and huge pages are
  // rounded up once for the pair, not for each slab.
  const std::size_t values = planes_ * plane_;
  auto* block = static_cast<double*>(platform::allocate_touched(2 * values * sizeof(double)));
  if (block == nullptr) fail_run(code::buffer_allocation_failed);
  std::memset(block, 0, 2 * values * sizeof(double));
  slabs_[0].values = block;
  slabs_[1].values = block + values;
}

record_order_slabs::~record_order_slabs() {
  if (away_ != nullptr) reclaim(*away_);
  platform::release(slabs_[0].values);
}

std::span<double> record_order_slabs::first_piece() { return hand_out(slabs_[current_]); }

std::span<double> record_order_slabs::next_piece() {
  slab& full = slabs_[current_];
  if (away_ != nullptr) reclaim(*away_);  // the other slab is free again
  handed_out_ = false;
  begin_take_in(full);
  // Without a thread to be had, the slab is taken in here.
  if (workers_ >= 2 && start_side(full)) {
    away_ = &full;
  } else {
    take_pieces(full);
  }
  current_ ^= 1;
  if (next_plane_ == n3_) return {};
  return hand_out(slabs_[current_]);
}

double record_order_slabs::finish() {
  if (away_ != nullptr) reclaim(*away_);
  if (handed_out_) take_in(slabs_[current_]);
  handed_out_ = false;
  // Planes never handed out hold 0.0, which the sum adds as a loop over the array does.
  if (next_plane_ < m_[2] && m_[0] * m_[1] > 0) sum_ += 0.0;
  grid_.order = value_order::record;
  return sum_;
}

std::span<double> record_order_slabs::hand_out(slab& s) {
  s.first_plane = next_plane_;
  s.planes = std::min(planes_, n3_ - next_plane_);
  next_plane_ += s.planes;
  handed_out_ = s.planes > 0;
  return {s.values, s.planes * plane_};
}

void record_order_slabs::take_in(slab& s) {
  begin_take_in(s);
  take_pieces(s);
}

void record_order_slabs::begin_take_in(slab& s) {
  s.bands = std::max<std::size_t>((m_[0] + band_rows - 1) / band_rows, 1);
  s.bands_done.store(0, std::memory_order_relaxed);
  s.summed.store(false, std::memory_order_relaxed);
  s.cleared.store(false, std::memory_order_relaxed);
  s.next.store(0, std::memory_order_release);
}

void record_order_slabs::take_pieces(slab& s) {
  for (std::size_t piece; (piece = s.next.fetch_add(1)) <= s.bands;) take_piece(s, piece);
}

bool record_order_slabs::start_side(slab& s) {
  if (helper_ == side_work::spare_time) {
    return spare_.offer(static_cast<int>(s.bands + 1), [this, &s](int piece) { take_piece(s, piece); });
  }
  return task_.start([this, &s] { take_pieces(s); });
}

// The pieces under way beside the read end on their own; the caller takes the rest.
void record_order_slabs::reclaim(slab& s) {
  if (helper_ == side_work::spare_time) {
    spare_.finish();
  } else {
    take_pieces(s);
    s.cleared.wait(false, std::memory_order_acquire);
    task_.wait();
  }
  away_ = nullptr;
}

// Piece 0 sums the slab's kept points in file order; each other piece moves a band of
// rows to their record places, once the sum is done (the moves leave the slab as it
// is, and the last of them clears it for its next turn).
void record_order_slabs::take_piece(slab& s, std::size_t piece) {
  const std::size_t m1 = m_[0], m2 = m_[1], m3 = m_[2];
  const std::size_t kept_end = std::min(s.first_plane + s.planes, m3);
  const std::size_t kept = kept_end > s.first_plane ? kept_end - s.first_plane : 0;
  if (piece == 0) {
    // Summation order fixed: the printed integral depends on it.
    double sum = sum_;
    for (std::size_t p = 0; p < kept; ++p) {
      for (std::size_t j = 0; j < m2; ++j) sum = add_values(sum, s.values + p * plane_ + j * n1_, m1, divisor_);
    }
    sum_ = sum;
    // Every slab stores into every page of the array: before the first moves, all are
    // made present, this thread taking the pieces not yet begun (density_array.h).
    // After that, a no-op.
    grid_.density.finish_pages();
    s.summed.store(true, std::memory_order_release);
    s.summed.notify_all();
    return;
  }
  if (!s.summed.load(std::memory_order_acquire)) {
    // The sum's thread may be making the array's pages present: those not yet begun are
    // made here, so that the wait is at most for a piece of them.
    grid_.density.help_with_pages();
    s.summed.wait(false, std::memory_order_acquire);
  }
  const std::size_t first_row = (piece - 1) * band_rows;
  const std::size_t last_row = std::min(first_row + band_rows, m1);
  static_assert(most_planes == 8, "a case for each run length");
  const plane_runs runs{grid_.density.data() + s.first_plane, s.values, plane_, n1_, m1, m2, m3};
  if (first_row < last_row) {
    switch (kept) {
      case 0: break;
      case 1: runs.move<1>(first_row, last_row); break;
      case 2: runs.move<2>(first_row, last_row); break;
      case 3: runs.move<3>(first_row, last_row); break;
      case 4: runs.move<4>(first_row, last_row); break;
      case 5: runs.move<5>(first_row, last_row); break;
      case 6: runs.move<6>(first_row, last_row); break;
      case 7: runs.move<7>(first_row, last_row); break;
      default: runs.move<8>(first_row, last_row); break;
    }
  }
  if (s.bands_done.fetch_add(1, std::memory_order_acq_rel) + 1 == s.bands) {
    std::memset(s.values, 0, s.planes * plane_ * sizeof(double));
    s.cleared.store(true, std::memory_order_release);
    s.cleared.notify_all();
  }
}

}  // namespace conversion
