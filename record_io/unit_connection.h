// The state of a connected unit. Private to the record layer: statements reach a unit
// through units.h, and only the files that own a part of this state touch it:
//   units.cpp             the unit table, open and close
//   output_buffer.cpp     the output window, its flushing and the cut-back after a refusal
//   input_window.cpp      the input window and the current record (read_progress.cpp
//                         and failure_context.cpp look at it)
//   decompressed_input.cpp  the text of a compressed file, for the input window
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "record_io/host/platform.h"
#include "record_io/misuse.h"
#include "record_io/record_buffer.h"
#include "record_io/run_end.h"
#include "record_io/units.h"

namespace record_io {

struct block_release {
  void operator()(char* block) const { platform::release(block); }
};
using block_ptr = std::unique_ptr<char[], block_release>;

class decompressed_input;
struct decompressed_input_release {
  void operator()(decompressed_input* input) const;
};

struct unit_connection {
  std::int32_t number = 0;
  std::string file_name;
  platform::file_handle handle = platform::invalid_handle;
  unit_form form = unit_form::formatted;
  bool read_only = false;
  bool fifo = false;                   // opened read-only; reopened for its first WRITE
  bool character_device = false;
  bool truncate_pending = false;
  bool held = false;                   // this run holds the file alone (first WRITE on)

  // Output side: out_data[0, out_count) waits to be written at out_position.
  block_ptr out_data;
  std::size_t out_capacity = 0;
  std::size_t out_count = 0;
  std::uint64_t out_position = 0;      // file offset of out_data[0]
  std::uint64_t complete_records_end = 0;  // file offset after the last complete record
  std::uint64_t durable_records_end = 0;   // ... of those already handed to the host
  bool write_failed = false;           // the host refused a write; pending bytes are dropped

  // Input side: in_data[in_next, in_fill) are bytes read from the file, not yet taken.
  block_ptr in_data;
  std::size_t in_capacity = 0;
  std::size_t in_next = 0;
  std::size_t in_fill = 0;
  bool in_end = false;                 // the host reported the end of the file
  bool regular_file = false;           // read at offsets, on several cores at once
  std::unique_ptr<decompressed_input, decompressed_input_release> decompressed;
                                       // a compressed file: the bytes come from here,
                                       // offsets count decompressed bytes
  std::uint64_t in_position = 0;       // file offset of the byte after in_data[in_fill - 1]
  std::uint64_t record_start = 0;      // file offset where the current record starts
  record_buffer assembled;             // the kept columns of a record rewritten because of
                                       // CR or TAB, or longer than the window
  block_ptr scan_scratch;              // doubles for the values of a parallel scan
  std::size_t scan_scratch_count = 0;
  bool created_empty = false;          // the open created the file: it did not exist
};

// The connection of a unit, or nullptr.
unit_connection* find_unit(std::int32_t unit);

// The connection of a unit; a programming error (misuse.h) when it is not connected.
unit_connection& connected_unit(std::int32_t unit);

// A block of the host's memory; a refusal ends the run with 10004 for the statement.
block_ptr allocate_block(std::size_t bytes, statement_keyword statement, std::int32_t unit);

}  // namespace record_io
