// The files of a run by identity, and the outputs that would replace one of them.
#include "conversion/run_files.h"

#include "conversion/data_set.h"

namespace conversion {

namespace platform = record_io::platform;

run_files::run_files(const program_settings& settings) {
  platform::file_identity id;
  if (!settings.element_file.empty() && platform::identify_file(settings.element_file.c_str(), id)) {
    read_.emplace(id, role::element_file);
  }
}

void run_files::note_input(const std::string& structure_file) {
  platform::file_identity id;
  if (platform::identify_file(structure_file.c_str(), id)) read_.emplace(id, role::structure_file);
}

std::string_view run_files::refusal(const data_set& set, const std::string& output) const {
  platform::file_identity id;
  if (!platform::identify_file(output.c_str(), id)) return {};
  // Report texts fixed: scripts look for them.
  if (const auto read = read_.find(id); read != read_.end()) {
    return read->second == role::element_file ? "Output file would replace the element file"
                                              : "Output file would replace the structure file of another data set";
  }
  if (const auto written = written_.find(id); written != written_.end() && written->second != output) {
    return written->second == host_path(compose_file_name(set, ".in"))
               ? "Output file would replace the atoms file"
               : "Output file would replace an output file of another data set";
  }
  return {};
}

void run_files::note_output(const std::string& output) {
  // The file the name led to before, when another took its place, is no output any more.
  std::erase_if(written_, [&](const auto& entry) { return entry.second == output; });
  platform::file_identity id;
  if (platform::identify_file(output.c_str(), id)) written_.insert_or_assign(id, output);
}

}  // namespace conversion
