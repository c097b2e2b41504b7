// A grid put into record order a slab of planes at a time, against a slow transposition
// of the same values read whole: slab edges at every awkward place, the sum bit for bit,
// and the background transposition over on every way out.
#include "conversion/record_order_slabs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "record_io/record_io.h"
#include "test_support.h"

using namespace conversion;

namespace {

density_grid grid_of(const std::size_t (&n)[3], bool every_plane) {
  density_grid grid;
  for (int d = 0; d < 3; ++d) {
    grid.counts[d] = static_cast<std::int32_t>(n[d]);
    grid.extents[d] = n[d];
  }
  grid.every_plane = every_plane;
  grid.density = density_array(n[0] * n[1] * n[2]);
  return grid;
}

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

}  // namespace

TEST(RecordOrderSlabs, PlanesPerSlabFromTheBudget) {
  struct row {
    std::size_t n[3];
    std::size_t planes;
  } rows[] = {
      {{300, 300, 300}, 5},    {{301, 301, 301}, 5},  {{500, 500, 500}, 2}, {{10, 10, 100}, 8},
      {{1000, 1000, 4}, 1},    // a plane of 8 MB: one a slab
      {{1100, 1100, 4}, 0},    // larger: read whole, gathered as the record is written
      {{2, 2, 3}, 3},          {{4001, 2, 4001}, 8}, {{0, 5, 5}, 0}, {{5, 5, 0}, 0},
  };
  for (const row& r : rows) {
    density_grid grid;
    for (int d = 0; d < 3; ++d) grid.extents[d] = r.n[d];
    EXPECT_EQ(record_order_slabs::planes_per_slab(grid), r.planes) << r.n[0] << " " << r.n[1] << " " << r.n[2];
  }
}

// A slab under 64 KiB is moved on the reading thread: handing it over costs more, and
// a small grid then starts no thread at all.
TEST(RecordOrderSlabs, SmallSlabsStayOnTheReadingThread) {
  struct row {
    std::size_t n[3];
    std::size_t planes;
    int workers, expected;
  } rows[] = {
      {{10, 10, 10}, 8, 2, 1},     {{300, 300, 300}, 5, 2, 2}, {{300, 300, 300}, 5, 1, 1},
      {{32, 32, 8}, 8, 2, 2},      // 64 KiB exactly
      {{32, 32, 7}, 7, 2, 1},      {{1000, 1000, 4}, 1, 4, 4},
  };
  for (const row& r : rows) {
    density_grid grid;
    for (int d = 0; d < 3; ++d) grid.extents[d] = r.n[d];
    EXPECT_EQ(record_order_slabs::workers_for(grid, r.planes, r.workers), r.expected)
        << r.n[0] << " " << r.n[1] << " " << r.n[2] << ", K " << r.planes << ", workers " << r.workers;
  }
}

TEST(RecordOrderSlabs, ArrayAndSumAsASlowTranspositionGives) {
  using record_io::side_work;
  constexpr std::size_t all = ~std::size_t{0};
  struct row {
    std::size_t n[3];
    bool every_plane;
    std::size_t planes;
    double divisor;
    std::size_t given = all;  // values the statement gives before it ends (a slash)
    bool negative_zeros = false;
  } rows[] = {
      {{1, 1, 1}, false, 1, 1.0},    {{1, 1, 1}, true, 1, 1.0},   {{2, 2, 2}, false, 1, 1.0},
      {{1, 1, 9}, true, 2, 1.0},     // planes of one point
      {{1, 5, 7}, true, 3, 1.0},     {{7, 1, 3}, false, 2, 1.0},  // a direction of one distinct point
      {{4, 3, 10}, false, 3, 1.0},   // the last slab holds only the repeated plane
      {{4, 3, 11}, false, 3, 1.0},   {{5, 4, 17}, false, 8, 1.0}, {{6, 5, 11}, true, 4, 1.0},
      {{4, 3, 9}, true, 2, 7.25},    // a VASP grid: density times the cell volume
      {{5, 4, 17}, false, 3, 1.0, 137},       // ends inside a slab: the rest is 0.0
      {{5, 4, 17}, false, 3, 1.0, 0},
      {{5, 4, 17}, false, 3, 1.0, 20, true},  // -0.0 values and then the zeros: +0.0
      {{5, 4, 17}, false, 3, 1.0, all, true},
      {{40, 3, 7}, false, 3, 1.0},       // rows moved in three bands, the last one short
      {{33, 2, 9}, true, 4, 2.5, 300},   // bands, and a slab the statement ends inside
  };
  for (const row& r : rows) {
    for (const auto& [workers, helper] : {std::pair{1, side_work::kept_thread}, std::pair{2, side_work::kept_thread},
                                          std::pair{2, side_work::spare_time}}) {
      const std::string label = std::to_string(r.n[0]) + "x" + std::to_string(r.n[1]) + "x" +
                                std::to_string(r.n[2]) + (r.every_plane ? " every plane" : "") + ", K " +
                                std::to_string(r.planes) + ", given " + std::to_string(r.given) + ", workers " +
                                std::to_string(workers) + (helper == side_work::spare_time ? " in spare time" : "");
      const std::size_t total = r.n[0] * r.n[1] * r.n[2];
      std::vector<double> file(total);
      for (std::size_t f = 0; f < total; ++f) file[f] = r.negative_zeros ? -0.0 : 0.1 * double(f % 97) - 3.0 + 1e-9 * double(f);

      density_grid grid = grid_of(r.n, r.every_plane);
      double sum = 0.0;
      {
        // In spare time, a thread that waits takes pieces up beside the reader.
        std::atomic<bool> read_done{false};
        std::thread waiting;
        if (helper == side_work::spare_time) {
          waiting = std::thread([&] {
            while (!read_done.load()) {
              if (!record_io::run_spare_piece()) std::this_thread::yield();
            }
          });
        }
        record_order_slabs slabs(grid, r.planes, r.divisor, workers, helper);
        std::size_t f = 0;
        for (std::span<double> piece = slabs.first_piece(); !piece.empty() && f < r.given;) {
          for (std::size_t p = 0; p < piece.size() && f < r.given; ++p) piece[p] = file[f++];
          if (f < r.given) piece = slabs.next_piece();
        }
        sum = slabs.finish();
        read_done = true;
        if (waiting.joinable()) waiting.join();
      }
      EXPECT_EQ(grid.order, value_order::record) << label;

      // The same values read whole, first index fastest, then summed and gathered slowly.
      std::vector<double> read(total, 0.0);
      for (std::size_t f = 0; f < total && f < r.given; ++f) read[f] = file[f];
      const std::size_t m[3] = {kept_points(grid, 0), kept_points(grid, 1), kept_points(grid, 2)};
      double expected_sum = 0.0;
      for (std::size_t k = 0; k < m[2]; ++k)
        for (std::size_t j = 0; j < m[1]; ++j)
          for (std::size_t i = 0; i < m[0]; ++i) {
            double& v = read[i + r.n[0] * (j + r.n[1] * k)];
            if (r.divisor != 1.0) v /= r.divisor;
            expected_sum += v;
          }
      EXPECT_EQ(bits(sum), bits(expected_sum)) << label << ": " << sum << " " << expected_sum;
      std::size_t wrong = 0, at = 0;
      for (std::size_t i = 0; i < m[0]; ++i)
        for (std::size_t j = 0; j < m[1]; ++j)
          for (std::size_t k = 0; k < m[2]; ++k, ++at) {
            wrong += bits(grid.density.data()[at]) != bits(read[i + r.n[0] * (j + r.n[1] * k)]);
          }
      EXPECT_EQ(wrong, 0u) << label;
    }
  }
}

// Refused memory for the slabs is the run's "Buffer allocation failed"; a failure while
// a slab is being transposed in the background waits for it before anything is freed.
TEST(RecordOrderSlabs, FailuresLeaveNothingRunning) {
  using namespace record_io;
  const std::size_t n[3] = {40, 40, 40};
  const auto refused = test_support::run_guarded([&] {
    density_grid grid = grid_of(n, false);
    platform::faults().fail_allocation_after = 0;
    record_order_slabs slabs(grid, 4, 1.0, 2);
  });
  EXPECT_EQ(refused.exit_code, 255);
  EXPECT_EQ(refused.err, test_support::report(test_support::runtime_banner, "Buffer allocation failed"));

  const auto failed = test_support::run_guarded(
      [&] {
        density_grid grid = grid_of(n, false);
        record_order_slabs slabs(grid, 4, 1.0, 2);
        std::span<double> piece = slabs.first_piece();
        for (int s = 0; s < 3; ++s) {
          for (double& v : piece) v = 1.5;
          piece = slabs.next_piece();  // the full slab goes to the background
        }
        fail_run(code::read_past_end_of_file, statement_keyword::read, 10);
      },
      {.workers = 2});
  EXPECT_EQ(failed.exit_code, 255);
  EXPECT_EQ(failed.err, test_support::report(test_support::runtime_banner, "Attempt to read past end of file",
                                             "READ(UNIT=10"));
}
