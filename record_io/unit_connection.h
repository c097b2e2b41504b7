// The state of a connected unit. Private to the record layer: statements reach a unit
// through units.h, and only the files that own a part of this state touch it:
//   units.cpp             the unit table, open and close
//   output_window.cpp     the output window (a class of its own, output_window.h): its
//                         flushing, the output position and the cut-back after a refusal
//   input_window.cpp      the input window and the current record (read_progress.cpp
//                         looks at it, failure_context.cpp through input_view)
//   decompressed_input.cpp  the text of a compressed file, for the input window
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "record_io/host/platform.h"
#include "record_io/misuse.h"
#include "record_io/output_window.h"
#include "record_io/record_buffer.h"
#include "record_io/run_failure.h"
#include "record_io/run_settings.h"
#include "record_io/units.h"

namespace record_io {

// No value: a failure that is not about one value.
constexpr std::uint64_t no_value = ~std::uint64_t{0};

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
  int write_error = 0;                 // read_only: the errno that refused writing
  bool fifo = false;                   // opened read-only; reopened for its first WRITE
  bool character_device = false;
  bool truncate_pending = false;
  bool held = false;                   // this run holds the file alone (first WRITE on,
                                       // or hold_unit_file)
  run_settings settings;               // the run's, given at the open

  output_window out{*this};

  // Input side: in_data[in_next, in_fill) are bytes read from the file, not yet taken.
  // in_data is the unit's own window (in_window, in_capacity bytes), or, for a
  // compressed file, a piece of the text lent by its ring (decompressed_input.h).
  char* in_data = nullptr;
  block_ptr in_window;
  std::size_t in_capacity = 0;
  std::size_t in_next = 0;
  std::size_t in_fill = 0;
  bool in_end = false;                 // the host reported the end of the file
  bool regular_file = false;           // read at offsets, on several cores at once
  std::unique_ptr<decompressed_input, decompressed_input_release> decompressed;
                                       // a compressed file: the bytes come from here,
                                       // offsets count decompressed bytes
  bool compressed_regular_file = false;  // decompressed from a regular file: a READ's
                                       // progress line counts its compressed bytes
  bool spare_helper = false;           // a core went to the decompressing thread
  std::uint64_t in_position = 0;       // file offset of the byte after in_data[in_fill - 1]
  std::uint64_t record_start = 0;      // file offset where the current record starts
  std::uint64_t failed_value = no_value;  // file offset of the value a READ failed on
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
