// The run: the control file, the loop over data sets, the lines printed between them.
#include "conversion/run_driver.h"

#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "conversion/atoms_step.h"
#include "conversion/density_grid.h"
#include "conversion/grid_file.h"
#include "conversion/run_files.h"
#include "conversion/structure_file.h"
#include "conversion/units_of_the_run.h"
#include "record_io/host/process.h"
#include "record_io/record_io.h"

namespace conversion {

using namespace record_io;

namespace {

constexpr edit_format count_format{"(a,i2)"};
constexpr edit_format echo_format{"(a,i2,a,a)"};

// The data sets' names, as many as the control file gives, in one block of the host's
// memory; a refusal fails with 10004 (no statement line). Released by its owner on
// every way out of the run, a failure included.
class entry_list {
 public:
  explicit entry_list(std::size_t count)
      : entries_(static_cast<entry_text*>(platform::allocate(count * sizeof(entry_text)))), count_(count) {
    if (entries_ == nullptr) fail_run(code::buffer_allocation_failed);
    for (std::size_t i = 0; i < count_; ++i) new (&entries_[i]) entry_text();
  }
  std::size_t size() const { return count_; }
  entry_text& operator[](std::size_t i) { return entries_[i]; }
  std::span<const entry_text> all() const { return {entries_.get(), count_}; }

 private:
  static_assert(std::is_trivially_destructible_v<entry_text>);
  struct release {
    void operator()(entry_text* entries) const { platform::release(entries); }
  };
  std::unique_ptr<entry_text[], release> entries_;
  std::size_t count_;
};

// The line after the report when the control file is empty: missing (and so created
// empty), or left empty by such a run before.
std::string no_control_file_hint(std::string_view, bool file_ended) {
  if (!file_ended) return "";
  return "no control file here; to convert files directly: rhogridmapper convert FILE...";
}

}  // namespace

void convert_data_set(const data_set& set) {
  structure_file structure(set);
  convert_structure_file(set, structure);
}

void convert_structure_file(const data_set& set, structure_file& structure) {
  write_atoms_file(set, structure);
  density_grid grid;
  read_density_grid(set, structure, grid);
  structure.close();
  write_grid_file(set, grid);
}

void convert_all(const program_settings& settings) {
  open_unit(control_unit, control_file_name, settings.record_layer);
  set_failure_hint(control_unit, no_control_file_hint);
  entry_text prefix;
  read_formatted(control_unit, "(a)", {std::span<char>(prefix.chars)});
  set_failure_hint(control_unit, nullptr);
  std::int32_t count = 0;
  read_formatted(control_unit, "(i4)", {&count});
  // Console texts fixed, blanks included.
  write_formatted(default_unit, count_format, "Number of data files: ", count);

  entry_list names(count > 0 ? static_cast<std::size_t>(count) : 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    read_formatted(control_unit, "(a)", {std::span<char>(names[i].chars)});
    write_formatted(default_unit, echo_format,
                    "file #", static_cast<std::int32_t>(i + 1), " : ", names[i].all());
  }
  close_unit(control_unit);

  // Every structure file is known before the first output is written; a name holding
  // a NUL byte names no file of the run.
  run_files files(settings);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const file_name_text structure = compose_file_name({prefix.trimmed(), names[i].trimmed(), &settings}, ".xsf");
    if (structure.all().find('\0') == std::string_view::npos) files.note_input(host_path(structure));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    convert_data_set({prefix.trimmed(), names[i].trimmed(), &settings, {}, &files});
  }

  write_list_directed(default_unit, {"job done"});
}

int run_converter(const record_io::window_sizes& windows, bool stop_signals) {
  run_settings settings = read_run_settings();
  settings.windows = windows;
  settings.stop_signals = stop_signals;
  return run_guarded(settings, [](const run_settings& record_layer) {
    convert_all(read_program_settings(record_layer));
  });
}

}  // namespace conversion
