// File names of a data set, and the guard that keeps an output from replacing the
// control file.
#include "conversion/data_set.h"

#include <string>

#include "conversion/units_of_the_run.h"
#include "record_io/record_io.h"

namespace conversion {

file_name_text compose_file_name(const data_set& set, std::string_view extension) {
  file_name_text name;
  std::string_view prefix = set.prefix->trimmed(), base = set.name->trimmed();
  std::memcpy(name.chars, prefix.data(), prefix.size());
  std::memcpy(name.chars + prefix.size(), base.data(), base.size());
  std::memcpy(name.chars + prefix.size() + base.size(), extension.data(), extension.size());
  return name;
}

void refuse_control_file(const file_name_text& file_name, std::int32_t unit) {
  std::string_view name = file_name.trimmed();
  name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
  if (record_io::platform::same_file(std::string(name).c_str(), control_file_name)) {
    // Report text fixed: scripts look for it.
    record_io::fail_run_with_text("Output file would replace the control file", record_io::statement_keyword::open,
                                  unit);
  }
}

}  // namespace conversion
