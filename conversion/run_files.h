// The files a run reads and the outputs it has written, known by identity (device and
// file number), so that no output replaces one of them, whatever name leads to it (a
// symbolic or a hard link, "./" in front).
//
//   run_files files(settings)   notes the element file in use, when it exists
//   files.note_input("run2/ge.xsf")   notes a data set's structure file, when it exists
//   files.refusal(set, "run1/si.data") -> "" when the output may be written; else the
//       report text, for an existing file that is
//         the element file in use            "Output file would replace the element file"
//         another data set's structure file  "Output file would replace the structure file of another data set"
//         the data set's own atoms file      "Output file would replace the atoms file"
//         an output of another data set      "Output file would replace an output file of another data set"
//       An output the run wrote before under the same name is no refusal: a data set
//       named twice is converted twice.
//   files.note_output("run1/si.in")   the output just opened, written by the run from now
//       (or the file that just took the name's place: the one it led to is forgotten)
// The control file and the data set's own structure file are refused by data_set.h.
// Never fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "conversion/program_settings.h"
#include "record_io/host/platform.h"

namespace conversion {

struct data_set;

class run_files {
 public:
  explicit run_files(const program_settings& settings);

  void note_input(const std::string& structure_file);

  std::string_view refusal(const data_set& set, const std::string& output) const;
  void note_output(const std::string& output);

 private:
  struct identity_hash {
    std::size_t operator()(const record_io::platform::file_identity& id) const {
      return std::hash<std::uint64_t>()(id.number * 31 + id.device);
    }
  };
  enum class role { element_file, structure_file };
  std::unordered_map<record_io::platform::file_identity, role, identity_hash> read_;
  std::unordered_map<record_io::platform::file_identity, std::string, identity_hash> written_;
};

}  // namespace conversion
