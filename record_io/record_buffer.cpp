/*
 * Grows a byte buffer by doubling through the host's allocator, and reports a refused growth
 * through fail_run with the statement and unit last named.
 */
#include "record_io/record_buffer.h"

#include <cstring>
#include <limits>

#include "record_io/host/platform.h"

namespace record_io {

record_buffer::~record_buffer() { release(); }

void record_buffer::begin_statement(statement_keyword statement, std::int32_t unit) {
  release();
  fail_as(statement, unit);
}

void record_buffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  // Doubling starts at 1024: needing 3000 bytes from nothing gives 1024, 2048, then 4096. Past
  // half of size_t's range the exact request is taken instead, so the doubling cannot overflow.
  std::size_t grown = capacity_ == 0 ? 1024 : capacity_;
  while (grown < capacity) {
    grown = grown > std::numeric_limits<std::size_t>::max() / 2 ? capacity : grown * 2;
  }
  char* bigger = static_cast<char*>(platform::allocate(grown));
  if (bigger == nullptr) fail_run(code::buffer_allocation_failed, statement_, unit_);
  // The contents move to the new block before the old one is given back.
  if (size_ > 0) std::memcpy(bigger, data_, size_);
  platform::release(data_);
  data_ = bigger;
  capacity_ = grown;
}

void record_buffer::resize(std::size_t size, char fill) {
  if (size > size_) {
    reserve(size);
    std::memset(data_ + size_, fill, size - size_);
  }
  size_ = size;
}

void record_buffer::append(std::string_view text) {
  if (text.empty()) return;
  reserve(size_ + text.size());
  std::memcpy(data_ + size_, text.data(), text.size());
  size_ += text.size();
}

void record_buffer::release() {
  platform::release(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

record_buffer& statement_record() {
  static record_buffer buffer;
  return buffer;
}

}  // namespace record_io
