// How an input of the whole-run fuzz target is read: which run it asks for and which
// bytes are which file. Nothing here runs anything; the target sets the environment
// and writes the files from what this returns.
//
// Byte 0 chooses the run:
//   bit 0      the reading of the structure file: 0 standard, 1 extended
//              (RHOGRIDMAPPER_XSF=extended), so about half the inputs run each
//   bits 1-2   both set (one input in four, in either reading): the run gets a small
//              element file (RHOGRIDMAPPER_ELEMENTS); byte 1 is its length n (0-255)
//              and the n bytes after it are its text
//   bits 3-5   the tab width (TABSIZE): 8, 0, 1, 2, 7, 64, 100000 or 2147483647
//   bits 6-7   the units' windows (input, formatted output, unformatted output):
//              4096 each, 1 byte each, 7/5/3 or 100/64/1000 bytes; small windows put
//              their edges inside records, values and the grid record
// The bytes after these are the structure file. Bytes missing at the end of a short
// input count as none: "" -> the standard reading at width 8, an empty structure file.
//
//   00 "PRIMCOORD ..."               -> standard, TABSIZE=8, 4096-byte windows,
//                                       structure "PRIMCOORD ..."
//   40 "PRIMCOORD ..."               -> the same with 1-byte windows
//   09 " ATOMS ..."                  -> extended, TABSIZE=0, structure " ATOMS ..."
//   07 08 "6 X 0.5\n" " ATOMS ..."   -> extended, TABSIZE=8, element file "6 X 0.5\n",
//                                       structure " ATOMS ..."
//   3E                               -> standard, TABSIZE=2147483647, an empty element
//                                       file, an empty structure file
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "record_io/run_settings.h"

namespace fuzz {

struct whole_run_input {
  bool extended = false;
  const char* tab_width = "8";     // the text TABSIZE is set to
  record_io::window_sizes windows{4096, 4096, 4096};
  bool has_element_file = false;
  std::string_view element_file;   // the element file's bytes, when it has one
  std::string_view structure;      // the structure file's bytes
};

inline whole_run_input decode_whole_run_input(const std::uint8_t* data, std::size_t size) {
  static constexpr const char* tab_widths[] = {"8", "0", "1", "2", "7", "64", "100000", "2147483647"};
  static constexpr record_io::window_sizes windows[] = {{4096, 4096, 4096}, {1, 1, 1}, {7, 5, 3}, {100, 64, 1000}};
  whole_run_input in;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::uint8_t choose = rest.empty() ? 0 : data[0];
  rest.remove_prefix(rest.empty() ? 0 : 1);
  in.extended = (choose & 1) != 0;
  in.tab_width = tab_widths[(choose >> 3) & 7];
  in.windows = windows[choose >> 6];
  in.has_element_file = ((choose >> 1) & 3) == 3;
  if (in.has_element_file) {
    const std::size_t n = rest.empty() ? 0 : static_cast<std::uint8_t>(rest[0]);
    rest.remove_prefix(rest.empty() ? 0 : 1);
    in.element_file = rest.substr(0, n);
    rest.remove_prefix(in.element_file.size());
  }
  in.structure = rest;
  return in;
}

}  // namespace fuzz
