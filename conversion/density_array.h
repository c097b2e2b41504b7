// The density values of one grid, owned: the memory is taken from the host when the
// array is made and given back when it is dropped (or replaced by a move).
//
//   density_array a(27);   27 doubles, a.data()[0 .. 26], every one 0.0: a value the
//                          structure file does not give (a null, values after a
//                          slash) stays 0.0 in every build and for any worker count
//   density_array();       no values, data() == nullptr
//   density_array(0)       an empty array
//   density_array::in_file(27, "run1", 152, 372)   the same 27 values, where the host
//                          allows as bytes 152 .. 367 of an unnamed file of 372 bytes
//                          made in the directory run1 and mapped in memory
//                          (record_io/host/mapped_file.h; file() then has it, to be
//                          completed and named); where it does not, as density_array(27)
//                          with file() nullptr. The offset is a multiple of 8, and the
//                          file at least as long as offset + 8 * values; the file's
//                          other bytes are 0 too.
//   a.start_pages(v, true) for an array of 4 MiB and more: the pages of its first v
//                          values (at most size(); in a file, with the file's bytes
//                          before them) made present ahead of the stores that fill them,
//                          on a thread of their own (record_io/pages_ahead.h); with
//                          false, none yet. Nothing for a smaller array, whose memory is
//                          present when taken
//   a.start_pages(v, true, side_work::spare_time)   the same in the time threads of
//                          the process would otherwise wait (record_io/host/workers.h)
//   a.finish_pages()       every page present (the caller helps, then waits): the first
//                          store into each no longer faults. The values are unchanged
//   a.help_with_pages()    the pages not yet begun made present by the caller, without
//                          waiting: any thread, also beside one in finish_pages()
// Fails, ending the run with "Buffer allocation failed" (10004, no statement), when
// the size in bytes cannot be represented or the host refuses the memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "record_io/host/mapped_file.h"
#include "record_io/pages_ahead.h"

namespace conversion {

class density_array {
 public:
  density_array() = default;
  explicit density_array(std::size_t values);
  static density_array in_file(std::size_t values, const std::string& directory, std::uint64_t offset,
                               std::uint64_t file_length);
  density_array(density_array&& other) noexcept;
  density_array& operator=(density_array&& other) noexcept;
  density_array(const density_array&) = delete;
  density_array& operator=(const density_array&) = delete;
  ~density_array();

  double* data() { return values_; }
  const double* data() const { return values_; }
  std::size_t size() const { return size_; }
  // The mapped file the values lie in, or nullptr for memory of their own.
  record_io::platform::mapped_file* file() { return file_.bytes != nullptr ? &file_ : nullptr; }
  void start_pages(std::size_t values, bool on_thread,
                   record_io::side_work where = record_io::side_work::kept_thread);
  void finish_pages() {
    if (pages_) pages_->complete();
  }
  // Pages not yet begun made present by the caller, from any thread, while another may
  // be in finish_pages: no waiting for those under way.
  void help_with_pages() {
    if (pages_) pages_->help();
  }

 private:
  void release();

  double* values_ = nullptr;
  std::size_t size_ = 0;
  record_io::platform::mapped_file file_;
  std::unique_ptr<record_io::pages_ahead> pages_;  // stays in place when the array moves
};

}  // namespace conversion
