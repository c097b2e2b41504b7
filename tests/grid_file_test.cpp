// The grid record's size limit, checked from the counts alone: a record 6 of more than
// 2147483647 bytes (8 bytes a distinct point) is refused, one byte less passes.
#include <gtest/gtest.h>

#include "conversion/grid_file.h"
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
