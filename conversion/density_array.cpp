// The owning density array: the one place its memory is taken and given back.
#include "conversion/density_array.h"

#include <utility>

#include "record_io/record_io.h"

namespace conversion {

using namespace record_io;

density_array::density_array(std::size_t values) {
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(values, sizeof(double), &bytes)) fail_run(code::buffer_allocation_failed);
  values_ = static_cast<double*>(platform::allocate_large(bytes));
  if (values_ == nullptr) fail_run(code::buffer_allocation_failed);
  size_ = values;
}

density_array::density_array(density_array&& other) noexcept
    : values_(std::exchange(other.values_, nullptr)), size_(std::exchange(other.size_, 0)) {}

density_array& density_array::operator=(density_array&& other) noexcept {
  if (this != &other) {
    release();
    values_ = std::exchange(other.values_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

density_array::~density_array() { release(); }

void density_array::release() {
  platform::release_large(values_, size_ * sizeof(double));
  values_ = nullptr;
  size_ = 0;
}

}  // namespace conversion
