#include <gtest/gtest.h>

#include <atomic>

#include "record_io/workers.h"

using namespace record_io;

TEST(Workers, CountFromTheEnvironment) {
  struct row {
    bool set;
    const char* value;
    unsigned cores;
    int count;
  } rows[] = {
      {false, "", 2, 2},  {false, "", 0, 1},   {false, "", 64, 8}, {true, "3", 2, 3},   {true, "1", 8, 1},
      {true, "64", 2, 64}, {true, "65", 2, 2}, {true, "0", 2, 2},  {true, "-1", 2, 2},  {true, "2x", 4, 4},
      {true, "", 4, 4},
  };
  for (const row& r : rows) EXPECT_EQ(worker_count_from(r.set, r.value, r.cores), r.count) << r.value;
}

TEST(Workers, EveryBodyRunsOnce) {
  for (int n : {1, 2, 5}) {
    std::atomic<int> mask{0};
    run_workers(n, [&](int w) { mask |= 1 << w; });
    EXPECT_EQ(mask.load(), (1 << n) - 1);
  }
}
