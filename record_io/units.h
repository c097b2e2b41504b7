// Units, files and the byte form of records.
//
// open_unit(unit, name, form)
//   name: leading and trailing blanks dropped, inner blanks kept; "" -> fails with the
//   code for a bad file name (10014). An existing file is opened at its first byte and not
//   cut; a missing one is created empty. A refused open fails with the host's code.
//   An existing file that may be read but not written is connected read-only: reading
//   works, a WRITE on it fails with 5 "Access Denied.", and it is never cut.
// close_unit(unit)      flushes and closes; the file stays. Unconnected unit: nothing.
// close_all_units()     every connection in the order opened.
//
// Text records
//   read_text_record(unit) -> the next line without its LF; every CR dropped; a TAB
//     becomes blanks up to the next multiple of the tab width (run_settings; 0 keeps
//     the TAB). "ab\tc\n" -> "ab      c". A last line without LF, or no line at
//     all, fails 10013 "Attempt to read past end of file" for READ on the unit.
//     The view stays valid until the next read on the unit.
//   write_text_record(unit, chars) -> chars, CR, LF. The default unit (the console)
//     reaches standard output at once, one write a record.
//
// Unformatted sequential records (little-endian):
//   write_unformatted_record(11, {47, 59, 71}) -> 0C000000 2F000000 3B000000 47000000 0C000000
//   a record without items -> 8 zero bytes. A payload above 2147483647 bytes cannot be
//   framed: fails 10081 for WRITE on the unit before any byte of it is written.
//
// Replacement: an output file that existed holds, after close, exactly the bytes this
// run wrote to it (it is cut at the first write of its buffer).
// A write refused by the host (a full disk) cuts the file back to the end of the last
// complete record, then fails with the host's code for WRITE on the unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "record_io/host/platform.h"
#include "record_io/run_end.h"

namespace record_io {

enum class unit_form { formatted, unformatted };

// A growable byte buffer whose growth failure ends the run with 10004 for the
// statement under way (set by begin_statement).
class record_buffer {
 public:
  record_buffer() = default;
  record_buffer(const record_buffer&) = delete;
  record_buffer& operator=(const record_buffer&) = delete;
  ~record_buffer();

  void begin_statement(statement_keyword statement, std::int32_t unit);
  void clear() { size_ = 0; }
  std::size_t size() const { return size_; }
  char* data() { return data_; }
  const char* data() const { return data_; }
  std::string_view view() const { return {data_, size_}; }

  void reserve(std::size_t capacity);
  void resize(std::size_t size, char fill = ' ');
  void append(std::string_view text);
  void append(std::size_t count, char c);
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

// The record buffer of the run: the record of the statement under way.
record_buffer& statement_record();

struct block_release {
  void operator()(char* block) const { platform::release(block); }
};
using block_ptr = std::unique_ptr<char[], block_release>;

struct unit_connection {
  std::int32_t number = 0;
  std::string file_name;
  platform::file_handle handle = platform::invalid_handle;
  unit_form form = unit_form::formatted;
  bool read_only = false;
  bool character_device = false;
  bool truncate_pending = false;

  // Output side: out_data[0, out_count) waits to be written at out_position.
  block_ptr out_data;
  std::size_t out_capacity = 0;
  std::size_t out_count = 0;
  std::uint64_t out_position = 0;      // file offset of out_data[0]
  std::uint64_t complete_records = 0;  // file offset after the last complete record
  std::uint64_t durable_records = 0;   // ... of those already handed to the host
  bool write_failed = false;           // the host refused a write; pending bytes are dropped

  // Input side: in_data[in_next, in_fill) are bytes read from the file, not yet taken.
  block_ptr in_data;
  std::size_t in_capacity = 0;
  std::size_t in_next = 0;
  std::size_t in_fill = 0;
  bool in_end = false;                 // the host reported the end of the file
  bool regular_file = false;           // read at offsets, on several cores at once
  std::uint64_t in_position = 0;       // file offset of the byte after in_data[in_fill - 1]
  std::string assembled;               // a record rewritten because of CR, TAB or a refill
};

void open_unit(std::int32_t unit, std::string_view name, unit_form form = unit_form::formatted);
void close_unit(std::int32_t unit);
void close_all_units();

// The connection of a unit; a programming error (abort) when it is not connected.
unit_connection& connected_unit(std::int32_t unit);

std::string_view read_text_record(std::int32_t unit);

// Reads more of the file into the input window, first moving the untaken bytes to the
// front (and growing the window when it is full). Returns false when the host reports
// the end of the file and nothing was added.
bool fill_input(unit_connection& u);

void write_text_record(std::int32_t unit, std::string_view chars);

struct unformatted_item {
  enum kind_type { integer, real, reals } kind;
  std::int32_t i = 0;
  double d = 0.0;
  std::span<const double> many{};
  unformatted_item(std::int32_t v) : kind(integer), i(v) {}
  unformatted_item(double v) : kind(real), d(v) {}
  unformatted_item(std::span<const double> v) : kind(reals), many(v) {}
};
void write_unformatted_record(std::int32_t unit, std::initializer_list<unformatted_item> items);

// A record whose payload length is known before its first byte: the length field is
// written, then the payload as `next_piece` hands it over, piece after piece, each
// written straight from the caller's memory (a piece stays valid until the next call;
// never empty before payload_bytes are given), then the closing length field. Nothing
// of the payload is held whole in memory. A refused write cuts the file back to the
// end of the record before.
using payload_source = std::function<std::span<const char>()>;
void write_unformatted_record_streamed(std::int32_t unit, std::uint64_t payload_bytes,
                                       const payload_source& next_piece);

}  // namespace record_io
