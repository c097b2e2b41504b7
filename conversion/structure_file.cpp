// The structure file of a data set on unit 10.
#include "conversion/structure_file.h"

#include "conversion/units_of_the_run.h"
#include "record_io/record_io.h"

namespace conversion {

using namespace record_io;

structure_file::structure_file(const data_set& set) {
  file_name_text file_name = compose_file_name(set, ".xsf");
  refuse_bad_name(file_name, structure_unit);
  open_unit(structure_unit, file_name.trimmed());
  open_ = true;
  // Console text fixed: "open", two blanks, the whole 256-character name.
  fixed_text<262> open_message;
  std::memcpy(open_message.chars, "open  ", 6);
  std::memcpy(open_message.chars + 6, file_name.chars, 256);
  write_formatted(default_unit, blank_lines_then_text, {open_message.all()});
}

structure_file::~structure_file() { close(); }

void structure_file::scan_for_keyword(std::string_view keyword) {
  file_name_text scan_line;
  do {
    read_list_directed(structure_unit, {std::span<char>(scan_line.chars)});
  } while (scan_line.all().find(keyword) == std::string_view::npos);
}

void structure_file::read(std::initializer_list<input_item> items) { read_list_directed(structure_unit, items); }

void structure_file::close() {
  if (!open_) return;
  open_ = false;
  close_unit(structure_unit);
}

}  // namespace conversion
