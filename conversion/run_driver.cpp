// The run: the control file, the loop over data sets, the lines printed between them.
//
// Control file "rhogridmapper.in":
//   line 1        path prefix, glued in front of every name ("run1/")
//   line 2        number of data sets, columns 1-4 ("   2")
//   line 3 ...    one base name per data set
#include <new>

#include "conversion/conversion.h"
#include "record_io/record_io.h"

namespace conversion {

using namespace record_io;

namespace {

constexpr std::int32_t control_unit = 20;
constexpr std::int32_t structure_unit = 10;
constexpr char control_file_name[] = "rhogridmapper.in";

constexpr edit_format count_format{"(a,i2)"};
constexpr edit_format echo_format{"(a,i2,a,a)"};
constexpr edit_format open_format{"(//,a)"};

}  // namespace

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
  if (platform::same_file(std::string(name).c_str(), control_file_name)) {
    fail_run(code::would_replace_control_file, statement_keyword::open, unit);
  }
}

void convert_data_set(const data_set& set) {
  file_name_text file_name = compose_file_name(set, ".xsf");
  open_unit(structure_unit, file_name.trimmed());
  fixed_text<262> open_message;
  std::memcpy(open_message.chars, "open  ", 6);
  std::memcpy(open_message.chars + 6, file_name.chars, 256);
  write_formatted(default_unit, open_format, {open_message.all()});

  write_atoms_file(set);
  density_grid grid;
  read_density_grid(set, grid);
  write_grid_file(set, grid);
}

void run_converter() {
  const program_settings settings = read_program_settings();
  start_run(settings.record_layer);
  open_unit(control_unit, control_file_name);
  entry_text prefix;
  read_formatted(control_unit, "(a)", {std::span<char>(prefix.chars)});
  std::int32_t count = 0;
  read_formatted(control_unit, "(i4)", {&count});
  write_formatted(default_unit, count_format, {"Number of data files: ", count});

  std::size_t entries = count > 0 ? static_cast<std::size_t>(count) : 0;
  auto* names = static_cast<entry_text*>(platform::allocate(entries * sizeof(entry_text)));
  if (names == nullptr) fail_run(code::buffer_allocation_failed);
  for (std::size_t i = 0; i < entries; ++i) {
    new (&names[i]) entry_text();
    read_formatted(control_unit, "(a)", {std::span<char>(names[i].chars)});
    write_formatted(default_unit, echo_format,
                    {"file #", static_cast<std::int32_t>(i + 1), " : ", names[i].all()});
  }
  close_unit(control_unit);

  for (std::size_t i = 0; i < entries; ++i) convert_data_set({&prefix, &names[i], &settings});

  platform::release(names);
  write_list_directed(default_unit, {"job done"});
  finish_run();
}

}  // namespace conversion
