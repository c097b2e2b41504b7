// Where the host calls meet the fault plan (fault_plan.h). Private to the host.
//
// Built with RGM_FAULT_INJECTION (library rgm_host_faulty) the hooks consult the plan;
// built without (library rgm_host, the shipped program) they are constants that the
// compiler folds away, so no call of the program pays for them.
//
//   open_refusal(path)            -> errno the plan sets for opening `path`, or 0
//   read_refusal(path)            -> errno the plan sets for any open of `path`, or 0
//   write_room(h, count, errno)   -> how many of `count` bytes the disk still takes;
//                                    `error` set when fewer (standard output and error
//                                    never fill)
//   count_written(h, n)           -> adds n bytes written to a file to the plan's count
//   allocation_refused()          -> true when this allocation is to fail
//   mapped_file_refusal()         -> errno that refuses an unnamed mapped file, or 0
//   page_population_refusal()     -> errno that refuses making pages present, or 0
#pragma once

#include <cstddef>

namespace record_io::platform::hooks {

#ifdef RGM_FAULT_INJECTION
int open_refusal(const char* path);
int read_refusal(const char* path);
std::size_t write_room(int handle, std::size_t count, int& error);
void count_written(int handle, std::size_t bytes);
bool allocation_refused();
int mapped_file_refusal();
int page_population_refusal();
#else
constexpr int open_refusal(const char*) { return 0; }
constexpr int read_refusal(const char*) { return 0; }
constexpr std::size_t write_room(int, std::size_t count, int&) { return count; }
constexpr void count_written(int, std::size_t) {}
constexpr bool allocation_refused() { return false; }
constexpr int mapped_file_refusal() { return 0; }
constexpr int page_population_refusal() { return 0; }
#endif

}  // namespace record_io::platform::hooks
