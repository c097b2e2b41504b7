#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "record_io/host/workers.h"
#include "test_support.h"

using namespace record_io;


TEST(Workers, EveryBodyRunsOnce) {
  for (int n : {0, 1, 2, 5}) {
    std::atomic<int> mask{0};
    run_workers(n, [&](int w) { mask |= 1 << w; });
    EXPECT_EQ(mask.load(), (1 << n) - 1);
  }
}

// Calls from several threads at once, each body calling again (the gathering bands run
// inside a background task), while background tasks come and go: every body runs once.
TEST(Workers, CallsFromManyThreadsAndFromInsideBodies) {
  constexpr int callers = 4, rounds = 50, outer = 3, inner = 4;
  std::vector<std::atomic<int>> runs(callers * rounds * outer * inner);
  std::vector<std::thread> threads;
  for (int c = 0; c < callers; ++c) {
    threads.emplace_back([&, c] {
      background_task ahead;
      std::atomic<int> background_runs{0};
      for (int r = 0; r < rounds; ++r) {
        if (!ahead.start([&] { ++background_runs; })) ++background_runs;
        run_workers(outer, [&](int o) {
          run_workers(inner, [&](int i) { ++runs[((c * rounds + r) * outer + o) * inner + i]; });
        });
      }
      ahead.wait();
      EXPECT_FALSE(ahead.running());
      EXPECT_EQ(background_runs.load(), rounds);
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << "body " << i;
}

// The caller's body throws: the call throws it, and only after every body that was
// begun has finished.
TEST(Workers, ACallerBodyThatThrowsWaitsForTheOthers) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::atomic<int> begun{0}, finished{0};
    EXPECT_THROW(run_workers(4,
                             [&](int w) {
                               ++begun;
                               if (w == 0) throw std::runtime_error("refused");
                               ++finished;
                             }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), begun.load() - 1);
  }
}

// A child made by fork after the threads were kept has none of them; it starts its own.
TEST(Workers, AForkedChildStartsThreadsOfItsOwn) {
  run_workers(3, [](int) {});
  const test_support::run_result r = test_support::run_in_child([] {
    std::atomic<int> mask{0};
    run_workers(3, [&](int w) { mask |= 1 << w; });
    background_task ahead, beside;
    bool ran = false, spare_ran = false;
    if (ahead.start([&] { ran = true; })) ahead.wait();
    if (beside.start([&] { spare_ran = true; }, task_priority::spare)) beside.wait();
    std::printf("%d %d %d", mask.load(), ran ? 1 : 0, spare_ran ? 1 : 0);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "7 1 1");
}

// A task of spare priority runs on a thread lowered to the idle class, and never lowers
// the threads of ordinary tasks: each priority has threads of its own.
TEST(Workers, SpareTasksRunOnThreadsOfTheirOwn) {
  for (int round = 0; round < 3; ++round) {
    int spare_policy = -1, normal_policy = -1;
    std::atomic<int> begun{0};
    // Each body records its thread's class; the caller sleeps until both have run, so
    // that neither is taken back by wait() and run on the caller's thread.
    const auto record = [&](int& policy) {
      policy = sched_getscheduler(0);
      begun.fetch_add(1);
      begun.notify_all();
    };
    background_task spare, normal;
    ASSERT_TRUE(spare.start([&] { record(spare_policy); }, task_priority::spare));
    ASSERT_TRUE(normal.start([&] { record(normal_policy); }));
    for (int seen; (seen = begun.load()) < 2;) begun.wait(seen);
    spare.wait();
    normal.wait();
    EXPECT_EQ(spare_policy, SCHED_IDLE) << round;
    EXPECT_EQ(normal_policy, SCHED_OTHER) << round;
  }
  std::atomic<int> others{0};
  run_workers(4, [&](int w) { others += w > 0 && sched_getscheduler(0) != SCHED_OTHER; });
  EXPECT_EQ(others.load(), 0);
}
