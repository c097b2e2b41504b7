#include <gtest/gtest.h>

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

// A child made by fork after the threads were kept has none of them; it starts its own,
// and offers spare work of its own.
TEST(Workers, AForkedChildStartsThreadsOfItsOwn) {
  run_workers(3, [](int) {});
  EXPECT_FALSE(run_spare_piece());  // the board of spare work exists before the fork
  const test_support::run_result r = test_support::run_in_child([] {
    std::atomic<int> mask{0};
    run_workers(3, [&](int w) { mask |= 1 << w; });
    background_task ahead;
    bool ran = false;
    if (ahead.start([&] { ran = true; })) ahead.wait();
    std::atomic<int> pieces{0};
    spare_work spare;
    if (spare.offer(3, [&](int) { pieces.fetch_add(1); })) spare.finish();
    std::printf("%d %d %d", mask.load(), ran ? 1 : 0, pieces.load());
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "7 1 3");
}

// Spare work runs every piece once: taken up by threads that call run_spare_piece (woken
// by their watch when pieces are offered), the rest by finish(), which returns only
// once no piece is under way.
TEST(Workers, SpareWorkRunsEveryPieceOnceWhoeverTakesIt) {
  EXPECT_FALSE(run_spare_piece());  // nothing offered
  for (int helpers : {0, 1, 2}) {
    std::atomic<int> wakes{0};
    spare_work_watch watch([&] { wakes.fetch_add(1); });
    std::atomic<bool> done{false};
    std::vector<std::thread> waiting;
    for (int h = 0; h < helpers; ++h) {
      waiting.emplace_back([&] {
        while (!done.load()) {
          if (!run_spare_piece()) std::this_thread::yield();
        }
      });
    }
    for (int round = 0; round < 20; ++round) {
      std::vector<std::atomic<int>> ran(37);
      std::atomic<int> under_way{0}, seen_after{0};
      spare_work work;
      ASSERT_TRUE(work.offer(37, [&](int piece) {
        under_way.fetch_add(1);
        ran[piece].fetch_add(1);
        under_way.fetch_sub(1);
      }));
      work.finish();
      seen_after = under_way.load();
      int once = 0;
      for (auto& r : ran) once += r.load() == 1;
      EXPECT_EQ(once, 37) << helpers << " helpers, round " << round;
      EXPECT_EQ(seen_after.load(), 0) << helpers << " helpers, round " << round;
    }
    done = true;
    for (std::thread& t : waiting) t.join();
    EXPECT_EQ(wakes.load(), 20) << "one wake-up an offer";
  }
  EXPECT_FALSE(run_spare_piece());  // finished work is no longer offered
}
