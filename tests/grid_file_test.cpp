// The grid record: its size limit, checked from the counts alone (a record 6 of more
// than 2147483647 bytes, 8 bytes a distinct point, is refused, one byte less passes);
// its values in record order; the memory it takes beside the density array.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "conversion/grid_file.h"
#include "record_io/run_end.h"
#include "test_support.h"

TEST(GridFile, RecordTooLongToFrameIsRefusedFromTheCounts) {
  struct row {
    std::int32_t counts[3];
    bool refused;
  } rows[] = {
      {{646, 646, 646}, false},              // 645^3 points, 2146689000 bytes
      {{647, 647, 647}, true},               // 646^3 points, 2156689088 bytes
      {{268435456, 2, 2}, false},            // 2^28 - 1 points, 2147483640 bytes
      {{268435457, 2, 2}, true},             // 2^28 points, 2147483648 bytes
      {{2, 2, 268435457}, true},
      {{1, 100000, 100000}, false},          // no distinct point along the first direction
      {{-5, 100000, 100000}, false},         // no point at all
      {{2147483647, 2147483647, 2147483647}, true},  // beyond 64 bits
      {{-2147483647 - 1, 3, 3}, false},
  };
  const std::string too_long = test_support::report(test_support::runtime_banner,
                                                    "Record too long for its 32-bit length field", "WRITE(UNIT=11");
  for (const row& r : rows) {
    const std::string label =
        std::to_string(r.counts[0]) + " " + std::to_string(r.counts[1]) + " " + std::to_string(r.counts[2]);
    auto result = test_support::run_guarded([&] { conversion::refuse_grid_too_long_to_frame(r.counts); });
    EXPECT_EQ(result.exit_code, r.refused ? 255 : 0) << label;
    EXPECT_EQ(result.err, r.refused ? too_long : "") << label;
  }
}

// Record 6 in record order (third index fastest) whatever the shape: planes that fit
// the gathering budget several at a time, and a plane larger than it (2 x 1450 x 1450
// distinct points, 16.8 MB a plane) a band of its rows at a time, on one core and on
// three. A row larger than the budget is a band of its own.
TEST(GridFile, RecordSixInRecordOrderForAnyPlaneSize) {
  using namespace conversion;
  struct row {
    std::size_t n[3];
  } rows[] = {{{5, 4, 3}}, {{3, 1451, 1451}}, {{2, 3, 2100000}}};
  for (const row& r : rows) {
    for (int workers : {1, 3}) {
      const std::string label = std::to_string(r.n[0]) + "x" + std::to_string(r.n[1]) + "x" +
                                std::to_string(r.n[2]) + ", workers " + std::to_string(workers);
      test_support::temp_dir dir;
      const record_io::run_settings run{.tab_width = 8, .workers = workers};
      auto result = test_support::run_in_child(
          test_support::as_guarded_process([&] {
            density_grid grid;
            for (int d = 0; d < 3; ++d) {
              grid.counts[d] = static_cast<std::int32_t>(r.n[d]);
              grid.extents[d] = r.n[d];
            }
            grid.density = density_array(r.n[0] * r.n[1] * r.n[2]);
            double* v = grid.density.data();
            for (std::size_t k = 0; k < r.n[2]; ++k)
              for (std::size_t j = 0; j < r.n[1]; ++j)
                for (std::size_t i = 0; i < r.n[0]; ++i) v[(k * r.n[1] + j) * r.n[0] + i] = double(i) + 8.0 * double(j) + 16384.0 * double(k);
            program_settings settings;
            settings.record_layer = run;
            ::freopen("/dev/null", "w", stdout);
            write_grid_file({"", "g", &settings}, grid);
          }, run),
          dir.path().string());
      ASSERT_EQ(result.exit_code, 0) << label << result.err;
      const std::string file = test_support::read_file(dir.file("g.data"));
      const std::size_t m[3] = {r.n[0] - 1, r.n[1] - 1, r.n[2] - 1};
      ASSERT_EQ(file.size(), 156 + 8 * m[0] * m[1] * m[2]) << label;
      std::size_t wrong = 0, at = 152;
      for (std::size_t i = 0; i < m[0]; ++i)
        for (std::size_t j = 0; j < m[1]; ++j)
          for (std::size_t k = 0; k < m[2]; ++k, at += 8) {
            double got;
            std::memcpy(&got, file.data() + at, 8);
            wrong += got != double(i) + 8.0 * double(j) + 16384.0 * double(k);
          }
      EXPECT_EQ(wrong, 0u) << label;
    }
  }
}

namespace {

long status_kb(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  long kb = -1;
  while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, field, std::strlen(field)) == 0) kb = std::atol(line + std::strlen(field));
  }
  if (status != nullptr) std::fclose(status);
  return kb;
}

}  // namespace

// The memory the grid record takes beside the density array, by the peak resident
// memory of a child from the moment the array is filled: a thin grid (2 x 2049 x 2049,
// one plane of 32 MiB in record order) is handed over a band of rows at a time, never a
// whole plane. The bound leaves room for two bands and the runtime.
TEST(GridFile, ThinGridRecordTakesBandsNotAPlane) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "resident memory under AddressSanitizer holds its shadow and quarantine";
#else
  using namespace conversion;
  test_support::temp_dir dir;
  const record_io::run_settings run{.tab_width = 8, .workers = 2};
  auto result = test_support::run_in_child(
      test_support::as_guarded_process([&] {
        const std::size_t n[3] = {2, 2049, 2049};
        density_grid grid;
        for (int d = 0; d < 3; ++d) {
          grid.counts[d] = static_cast<std::int32_t>(n[d]);
          grid.extents[d] = n[d];
        }
        grid.density = density_array(n[0] * n[1] * n[2]);
        double* v = grid.density.data();
        for (std::size_t i = 0; i < n[0] * n[1] * n[2]; ++i) v[i] = double(i % 1000);
        program_settings settings;
        settings.record_layer = run;
        ::freopen("/dev/null", "w", stdout);
        if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {  // the peak starts again here
          std::fputs("5", clear);
          std::fclose(clear);
        }
        const long start = status_kb("VmRSS:");
        write_grid_file({"", "g", &settings}, grid);
        std::fprintf(stderr, "%ld\n", status_kb("VmHWM:") - start);
      }, run),
      dir.path().string());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const long growth_kb = std::stol(result.err);
  EXPECT_LT(growth_kb, 24 * 1024) << growth_kb << " KB: a 32 MiB plane gathered whole would take more";
  EXPECT_EQ(std::filesystem::file_size(dir.file("g.data")), 156u + 8u * 2048 * 2048);
#endif
}
