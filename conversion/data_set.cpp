// File names of a data set, and the guards that keep an output from replacing the
// control file or the structure file.
#include "conversion/data_set.h"

#include <string>

#include "conversion/run_files.h"
#include "conversion/units_of_the_run.h"
#include "record_io/record_io.h"
#include "record_io/terminal_text.h"

namespace conversion {

using namespace record_io;

// The name as the host sees it: leading and trailing blanks dropped, as open_unit does.
std::string host_path(const file_name_text& file_name) {
  std::string_view name = file_name.trimmed();
  name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
  return std::string(name);
}

file_name_text compose_file_name(const data_set& set, std::string_view extension) {
  std::string name(set.prefix);
  name.append(set.name).append(extension);
  return file_name_text(name);
}

std::string input_file_name(const data_set& set) {
  if (!set.input_path.empty()) return std::string(set.input_path);
  return host_path(compose_file_name(set, ".xsf"));
}

std::string console_text(const data_set& set, std::string_view text) {
  if (set.input_path.empty()) return std::string(text);
  return shown_on_terminal(text);
}

void refuse_bad_name(const file_name_text& file_name, std::int32_t unit) {
  if (file_name.all().find('\0') != std::string_view::npos) {
    fail_run(code::bad_file_name, statement_keyword::open, unit);
  }
}

std::string_view output_refusal(const data_set& set, const file_name_text& file_name) {
  const std::string output = host_path(file_name);
  // Report texts fixed: scripts look for them.
  if (set.input_path.empty() && platform::same_file(output.c_str(), control_file_name)) {
    return "Output file would replace the control file";
  }
  if (platform::same_file(output.c_str(), input_file_name(set).c_str())) {
    return "Output file would replace the structure file";
  }
  return set.files != nullptr ? set.files->refusal(set, output) : std::string_view();
}

file_name_text open_output_file(const data_set& set, std::string_view extension, unit_form form) {
  file_name_text file_name = compose_file_name(set, extension);
  refuse_bad_name(file_name, output_unit);
  const std::string_view refused = output_refusal(set, file_name);
  if (!refused.empty()) fail_run_with_text(refused, statement_keyword::open, output_unit);
  open_unit(output_unit, file_name.all(), set.settings->record_layer, form, unit_use::output);
  if (set.files != nullptr) set.files->note_output(host_path(file_name));
  return file_name;
}

}  // namespace conversion
