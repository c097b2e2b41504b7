// The density values of one grid, owned: the memory is taken from the host when the
// array is made and given back when it is dropped (or replaced by a move).
//
//   density_array a(27);   27 doubles, a.data()[0 .. 26], every one 0.0: a value the
//                          structure file does not give (a null, values after a
//                          slash) stays 0.0 in every build and for any worker count
//   density_array();       no values, data() == nullptr
//   density_array(0)       an empty array
// Fails, ending the run with "Buffer allocation failed" (10004, no statement), when
// the size in bytes cannot be represented or the host refuses the memory.
#pragma once

#include <cstddef>

namespace conversion {

class density_array {
 public:
  density_array() = default;
  explicit density_array(std::size_t values);
  density_array(density_array&& other) noexcept;
  density_array& operator=(density_array&& other) noexcept;
  density_array(const density_array&) = delete;
  density_array& operator=(const density_array&) = delete;
  ~density_array();

  double* data() { return values_; }
  const double* data() const { return values_; }
  std::size_t size() const { return size_; }

 private:
  void release();

  double* values_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace conversion
