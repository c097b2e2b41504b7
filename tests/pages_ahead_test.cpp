// Pages made present ahead of the stores into a block: every page present once complete()
// returns (where the host allows), and no byte changed, whoever made the pages present.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "record_io/host/fault_plan.h"
#include "record_io/pages_ahead.h"

namespace {

using record_io::pages_ahead;

// How many of the block's pages are present in memory.
std::size_t present_pages(const char* block, std::size_t bytes) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((bytes + page - 1) / page);
  if (::mincore(const_cast<char*>(block), bytes, in.data()) != 0) return 0;
  std::size_t present = 0;
  for (unsigned char p : in) present += p & 1;
  return present;
}

TEST(PagesAhead, EveryPagePresentAndNoByteChanged) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  struct row {
    const char* label;
    std::size_t bytes;
    bool on_thread;
    bool refused;  // the host has no such request
    bool helped = false;  // a second thread takes pieces beside complete()
    record_io::side_work where = record_io::side_work::kept_thread;
  } rows[] = {
      {"on a thread, the last piece short", 2 * pages_ahead::piece_bytes + 3 * page, true, false},
      {"no thread: the caller takes every piece", 3 * pages_ahead::piece_bytes, false, false},
      {"a block under one piece", 5 * page, true, false},
      {"refused by the host", 3 * pages_ahead::piece_bytes, true, true},
      {"helped from another thread, no thread of its own", 6 * pages_ahead::piece_bytes, false, false, true},
      {"helped from another thread beside its own", 6 * pages_ahead::piece_bytes + page, true, false, true},
      {"in spare time, taken up by another thread", 6 * pages_ahead::piece_bytes, true, false, true,
       record_io::side_work::spare_time},
      {"in spare time, nobody waiting", 3 * pages_ahead::piece_bytes, true, false, false,
       record_io::side_work::spare_time},
  };
  for (const row& r : rows) {
    char* block = static_cast<char*>(::mmap(nullptr, r.bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    const std::size_t pages = r.bytes / page;
    const std::size_t before[] = {0, r.bytes / 2 + 1}, during[] = {page + 7, r.bytes - 1};
    for (std::size_t at : before) block[at] = 'b';
    record_io::platform::faults().refuse_page_population = r.refused;
    {
      pages_ahead ahead;
      ahead.complete();  // nothing started: nothing to do
      ahead.start(block, r.bytes, r.on_thread, r.where);
      if (!r.on_thread) {
        EXPECT_EQ(present_pages(block, r.bytes), 2u) << r.label << ": only the pages stored into";
      }
      for (std::size_t at : during) block[at] = 'd';
      std::thread helper;
      if (r.helped && r.where == record_io::side_work::spare_time) {
        helper = std::thread([] { while (record_io::run_spare_piece()) {} });
      } else if (r.helped) {
        helper = std::thread([&] { ahead.help(); });
      }
      ahead.complete();
      if (helper.joinable()) helper.join();
      EXPECT_EQ(present_pages(block, r.bytes), r.refused ? 4u : pages) << r.label;
      ahead.complete();
    }
    record_io::platform::clear_faults();
    std::vector<char> expected(r.bytes, 0);
    for (std::size_t at : before) expected[at] = 'b';
    for (std::size_t at : during) expected[at] = 'd';
    EXPECT_EQ(std::memcmp(block, expected.data(), r.bytes), 0) << r.label;
    ::munmap(block, r.bytes);
  }
}

// Stopped before the thread is done (or has begun): the pieces under way finish, no
// other begins, and the block may be given back at once; a later complete() does nothing.
TEST(PagesAhead, StopLeavesTheBlockFreeToGoBack) {
  const std::size_t bytes = 16 * pages_ahead::piece_bytes;
  for (int attempt = 0; attempt < 5; ++attempt) {
    char* block = static_cast<char*>(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    pages_ahead ahead;
    ahead.start(block, bytes, true);
    ahead.stop();
    const std::size_t present = present_pages(block, bytes);
    ahead.complete();
    EXPECT_EQ(present_pages(block, bytes), present);
    ::munmap(block, bytes);
  }
}

}  // namespace
