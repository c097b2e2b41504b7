// The fault plan and its hooks: compiled into the test build of the host only.
#include "record_io/host/fault_plan.h"

#include <unistd.h>

#include "record_io/host/fault_hooks.h"

namespace record_io::platform {

namespace {

// The plan every hook reads; tests change it through faults() and reset it with clear_faults().
fault_plan plan;
std::int64_t file_bytes_written = 0;
std::int64_t allocations_made = 0;

// Standard output and error never count toward the disk limit, so they never fill.
bool counts_as_file(int handle) { return handle != STDOUT_FILENO && handle != STDERR_FILENO; }

// The planned errno when `path` is the planned one (an empty one: any path), else 0.
int planned_refusal(int error, const std::string& planned_path, const char* path) {
  return error != 0 && (planned_path.empty() || planned_path == path) ? error : 0;
}

}  // namespace

fault_plan& faults() { return plan; }

void clear_faults() {
  plan = {};
  file_bytes_written = 0;
  allocations_made = 0;
}

namespace hooks {

int open_refusal(const char* path) { return planned_refusal(plan.refuse_open_errno, plan.refuse_open_path, path); }

int read_refusal(const char* path) { return planned_refusal(plan.refuse_read_errno, plan.refuse_read_path, path); }

std::size_t write_room(int handle, std::size_t count, int& error) {
  if (plan.disk_full_after_bytes < 0 || !counts_as_file(handle)) return count;
  // With disk_full_after_bytes 100, 90 bytes already written and count 30, room is 10: the caller
  // writes 10 bytes and gets disk_full_errno.
  std::int64_t room = plan.disk_full_after_bytes - file_bytes_written;
  if (room < 0) room = 0;
  if (static_cast<std::uint64_t>(room) >= count) return count;
  error = plan.disk_full_errno;
  return static_cast<std::size_t>(room);
}

void count_written(int handle, std::size_t bytes) {
  // Bytes are counted only while a disk limit is planned.
  if (plan.disk_full_after_bytes >= 0 && counts_as_file(handle)) file_bytes_written += static_cast<std::int64_t>(bytes);
}

bool allocation_refused() {
  // The post-increment counts this call: with fail_allocation_after 2, calls one and two succeed,
  // and the third and every later call are refused.
  return plan.fail_allocation_after >= 0 && allocations_made++ >= plan.fail_allocation_after;
}

int mapped_file_refusal() {
  if (plan.refuse_mapped_file_errno != 0) return plan.refuse_mapped_file_errno;
  // Refused while writes or allocations are planned to fail, so those faults reach ordinary writes
  // and memory.
  return plan.disk_full_after_bytes >= 0 || plan.fail_allocation_after >= 0 ? 28 : 0;  // ENOSPC
}

int page_population_refusal() { return plan.refuse_page_population ? 22 : 0; }  // EINVAL

}  // namespace hooks

}  // namespace record_io::platform
