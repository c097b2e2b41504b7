// The record of a statement under way, and any other growable byte buffer of the
// record layer.
//
//   reserve / resize / append / push_back grow the buffer as needed; a growth the host
//   refuses ends the run with 10004 "Buffer allocation failed" for the statement set by
//   begin_statement or fail_as (WRITE(UNIT=11,... for a record of unit 11).
//   begin_statement(s, unit)  starts the buffer for a statement: empty and holding no
//                             memory of an earlier statement, so that what a statement
//                             allocates never depends on the statements before it
//   fail_as(s, unit)          names the statement a refused growth is reported for; the
//                             content and memory stay
//   release() gives the memory back; the buffer is empty and usable again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "record_io/run_failure.h"

namespace record_io {

// A growable byte buffer whose growth failure ends the run with 10004 for the
// statement under way (set by begin_statement).
class record_buffer {
 public:
  record_buffer() = default;
  record_buffer(const record_buffer&) = delete;
  record_buffer& operator=(const record_buffer&) = delete;
  ~record_buffer();

  record_buffer(statement_keyword statement, std::int32_t unit) : statement_(statement), unit_(unit) {}

  void begin_statement(statement_keyword statement, std::int32_t unit);
  void fail_as(statement_keyword statement, std::int32_t unit) {
    statement_ = statement;
    unit_ = unit;
  }
  void clear() { size_ = 0; }
  std::size_t size() const { return size_; }
  char* data() { return data_; }
  const char* data() const { return data_; }
  std::string_view view() const { return {data_, size_}; }

  void reserve(std::size_t capacity);
  void resize(std::size_t size, char fill = ' ');
  void append(std::string_view text);
  void append(std::size_t count, char c) { resize(size_ + count, c); }
  void push_back(char c) {
    if (size_ == capacity_) reserve(size_ + 1);
    data_[size_++] = c;
  }
  void release();

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  statement_keyword statement_ = statement_keyword::none;
  std::int32_t unit_ = 0;
};

// The record buffer of the run: the record of the statement under way (each statement
// starts it with begin_statement; close_all_units releases it).
record_buffer& statement_record();

}  // namespace record_io
