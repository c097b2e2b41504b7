#include <gtest/gtest.h>

#include <atomic>

#include "record_io/host/workers.h"

using namespace record_io;


TEST(Workers, EveryBodyRunsOnce) {
  for (int n : {1, 2, 5}) {
    std::atomic<int> mask{0};
    run_workers(n, [&](int w) { mask |= 1 << w; });
    EXPECT_EQ(mask.load(), (1 << n) - 1);
  }
}
