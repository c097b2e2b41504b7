// Blocks touched all over at once: from 512 KiB up they start on a huge page's bound and
// every byte asked for is writable; a refusal of the fault plan is nullptr.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "record_io/host/fault_plan.h"
#include "record_io/host/platform.h"

namespace {

using namespace record_io;

TEST(HostMemory, TouchedBlocksFromHalfAMebibyteStartOnAHugePage) {
  constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
  const struct {
    std::size_t bytes;
    bool huge;
  } rows[] = {
      {1, false},
      {(512u << 10) - 8, false},
      {512u << 10, true},
      {1280000, true},  // the two slabs of a 100 x 100 grid, 8 planes each
      {2u << 20, true},
      {(5u << 20) + 8, true},
  };
  for (const auto& r : rows) {
    auto* block = static_cast<unsigned char*>(platform::allocate_touched(r.bytes));
    ASSERT_NE(block, nullptr) << r.bytes;
    if (r.huge) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % huge_page, 0u) << r.bytes;
    }
    std::memset(block, 0xa5, r.bytes);
    EXPECT_EQ(block[r.bytes - 1], 0xa5) << r.bytes;
    platform::release(block);
  }
}

TEST(HostMemory, TouchedBlocksFollowTheFaultPlan) {
  for (std::size_t bytes : {std::size_t{4096}, std::size_t{1} << 20}) {
    platform::faults().fail_allocation_after = 0;
    EXPECT_EQ(platform::allocate_touched(bytes), nullptr) << bytes;
    platform::clear_faults();
  }
}

}  // namespace
