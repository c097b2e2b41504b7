// The structure file of a data set, <prefix><name>.xsf on unit 10: opened, scanned and
// read by the atoms and density steps, and closed, all through this one owner.
//
//   structure_file file(set)       connects the file (a missing one is created empty,
//                                  as every open does) and prints two empty records and
//                                  "open  <file name, 256 characters>" on the console
//   file.scan_for_keyword("PRIMCOORD")
//                                  reads one list-directed character value per record
//                                  until one holds the keyword anywhere in its first
//                                  256 characters: "# PRIMCOORD" -> the word "#",
//                                  passed over; "PRIMCOORD 2" -> found
//   file.read({&count})            one list-directed READ
//   file.close()                   disconnects it; the file stays as it was
// Fails like every statement on unit 10: "Attempt to read past end of file" when the
// keyword or a value is missing, the host's report when the open is refused, and
// "Bad file specification" for OPEN when the name holds a NUL byte (data_set.h).
#pragma once

#include <initializer_list>
#include <string_view>

#include "conversion/data_set.h"
#include "record_io/input_item.h"

namespace conversion {

class structure_file {
 public:
  explicit structure_file(const data_set& set);
  structure_file(const structure_file&) = delete;
  structure_file& operator=(const structure_file&) = delete;
  ~structure_file();

  void scan_for_keyword(std::string_view keyword);
  void read(std::initializer_list<record_io::input_item> items);
  void close();

 private:
  bool open_ = false;
};

}  // namespace conversion
