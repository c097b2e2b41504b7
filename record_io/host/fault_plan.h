// Fault injection, for tests only: a plan that the host calls obey. It exists only in
// the test build of the host (library rgm_host_faulty, which the test program links in
// place of rgm_host); the shipped program has no plan and no check of one.
//
//   refuse_open_errno with refuse_open_path  -> the read-write open (and creation) of that
//                                               path fails with that errno; so do making a
//                                               directory of that path and making files
//                                               in the directory of that path
//                                               (make_directories, directory_refusal)
//   refuse_read_errno with refuse_read_path  -> every open of that path, for reading too
//                                               (probe_existing, open_read_write), fails
//                                               with that errno: a file the run may not
//                                               read, as a user who is not root meets it
//   disk_full_after_bytes = N                -> writes to files succeed for N bytes in all
//                                               (counted from when the plan is set),
//                                               then fail with disk_full_errno
//   fail_allocation_after = N                -> the (N+1)-th allocate() returns nullptr
//   refuse_mapped_file_errno = E             -> make_mapped_file (mapped_file.h) fails
//                                               with E; it also fails (ENOSPC) while
//                                               writes or allocations are planned to fail
//   refuse_page_population = true           -> make_pages_present (platform.h) fails with
//                                               EINVAL, as on a host without the request
//   clear_faults()                           -> no plan, the counts back at zero (a test
//                                               running several runs in one process)
#pragma once

#include <cstdint>
#include <string>

namespace record_io::platform {

struct fault_plan {
  int refuse_open_errno = 0;
  std::string refuse_open_path;        // empty: every path
  int refuse_read_errno = 0;
  std::string refuse_read_path;        // empty: every path
  std::int64_t disk_full_after_bytes = -1;
  int disk_full_errno = 28;            // ENOSPC
  std::int64_t fail_allocation_after = -1;
  int refuse_mapped_file_errno = 0;
  bool refuse_page_population = false;
};
fault_plan& faults();
void clear_faults();

}  // namespace record_io::platform
