// The owning density array: the one place its memory is taken and given back.
#include "conversion/density_array.h"

#include <algorithm>
#include <new>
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

density_array density_array::in_file(std::size_t values, const std::string& directory, std::uint64_t offset,
                                     std::uint64_t file_length) {
  std::uint64_t end = 0;
  if (values == 0 || offset % sizeof(double) != 0 || __builtin_mul_overflow(values, sizeof(double), &end) ||
      __builtin_add_overflow(end, offset, &end) || end > file_length) {
    return density_array(values);
  }
  density_array a;
  if (platform::make_mapped_file(directory.c_str(), file_length, a.file_) != 0) return density_array(values);
  a.values_ = reinterpret_cast<double*>(static_cast<char*>(a.file_.bytes) + offset);
  a.size_ = values;
  return a;
}

density_array::density_array(density_array&& other) noexcept
    : values_(std::exchange(other.values_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      file_(std::exchange(other.file_, {})),
      pages_(std::move(other.pages_)) {}

density_array& density_array::operator=(density_array&& other) noexcept {
  if (this != &other) {
    release();
    values_ = std::exchange(other.values_, nullptr);
    size_ = std::exchange(other.size_, 0);
    file_ = std::exchange(other.file_, {});
    pages_ = std::move(other.pages_);
  }
  return *this;
}

void density_array::start_pages(std::size_t values, bool on_thread, record_io::side_work where) {
  // A smaller array is cleared when taken (platform.h: allocate_large): present already.
  constexpr std::size_t fewest_bytes = std::size_t{4} << 20;
  if (size_ < fewest_bytes / sizeof(double)) return;
  if (!pages_) pages_.reset(new (std::nothrow) pages_ahead);
  if (!pages_) return;  // no room for it: the stores fault the pages as they come
  // The block from its first page (a file's first byte) to the last value stored.
  char* const first = file_.bytes != nullptr ? static_cast<char*>(file_.bytes) : reinterpret_cast<char*>(values_);
  const char* const end = reinterpret_cast<const char*>(values_ + std::min(values, size_));
  pages_->start(first, static_cast<std::size_t>(end - first), on_thread, where);
}

density_array::~density_array() { release(); }

void density_array::release() {
  pages_.reset();  // no page is made present in memory given back
  if (file_.bytes != nullptr) {
    platform::drop_mapped_file(file_);
  } else {
    platform::release_large(values_, size_ * sizeof(double));
  }
  values_ = nullptr;
  size_ = 0;
}

}  // namespace conversion
