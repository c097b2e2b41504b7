// The run: the control file, the loop over data sets, the lines printed between them.
#include "conversion/run_driver.h"

#include <new>

#include "conversion/atoms_step.h"
#include "conversion/density_grid.h"
#include "conversion/grid_file.h"
#include "conversion/structure_file.h"
#include "conversion/units_of_the_run.h"
#include "record_io/record_io.h"

namespace conversion {

using namespace record_io;

namespace {

constexpr edit_format count_format{"(a,i2)"};
constexpr edit_format echo_format{"(a,i2,a,a)"};

}  // namespace

void convert_data_set(const data_set& set) {
  structure_file structure(set);
  write_atoms_file(set, structure);
  density_grid grid;
  read_density_grid(set, structure, grid);
  structure.close();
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
  // Console texts fixed, blanks included.
  write_formatted(default_unit, count_format, "Number of data files: ", count);

  std::size_t entries = count > 0 ? static_cast<std::size_t>(count) : 0;
  auto* names = static_cast<entry_text*>(platform::allocate(entries * sizeof(entry_text)));
  if (names == nullptr) fail_run(code::buffer_allocation_failed);
  for (std::size_t i = 0; i < entries; ++i) {
    new (&names[i]) entry_text();
    read_formatted(control_unit, "(a)", {std::span<char>(names[i].chars)});
    write_formatted(default_unit, echo_format,
                    "file #", static_cast<std::int32_t>(i + 1), " : ", names[i].all());
  }
  close_unit(control_unit);

  for (std::size_t i = 0; i < entries; ++i) convert_data_set({&prefix, &names[i], &settings});

  platform::release(names);
  write_list_directed(default_unit, {"job done"});
  finish_run();
}

}  // namespace conversion
