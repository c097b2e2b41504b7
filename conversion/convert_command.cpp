// The convert command: its options, the refusals before anything is written, and the
// loop over its files.
#include "conversion/convert_command.h"

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/console_answer.h"
#include "conversion/convert_options.h"
#include "conversion/cube_file.h"
#include "conversion/element_file.h"
#include "conversion/element_symbols_table.h"
#include "conversion/header_words.h"
#include "conversion/input_format.h"
#include "conversion/run_driver.h"
#include "conversion/run_files.h"
#include "conversion/structure_file.h"
#include "conversion/units_of_the_run.h"
#include "conversion/vasp_file.h"
#include "record_io/record_io.h"
#include "record_io/terminal_text.h"

namespace conversion {

using record_io::shown_on_terminal;

namespace {

constexpr std::string_view usage_line = "? usage: rhogridmapper convert [options] FILE...\n";

constexpr std::string_view usage_text =
    "usage: rhogridmapper convert [options] FILE...\n"
    "\n"
    "Converts each FILE (an XSF, Gaussian cube or VASP CHGCAR-family file, told by its\n"
    "content, plain or compressed with gzip, xz, zstd or bzip2) into <stem>.in and\n"
    "<stem>.data, the stem being the file's name without its directory, without a\n"
    ".gz, .xz, .zst or .bz2 ending and then without a .xsf, .cube or .cub ending.\n"
    "\n"
    "Options:\n"
    "  --output-dir DIR                 write the outputs in DIR, made with its parents\n"
    "                                   when missing (default: here)\n"
    "  --beside                         write each file's outputs beside it, in its\n"
    "                                   directory: run1/CHGCAR -> run1/CHGCAR.in\n"
    "  --value ID | --value #K          a cube with several values a point: the orbital\n"
    "                                   of that id, or the K-th value of each point\n"
    "  --repeated-planes auto|keep|drop a cube's last plane of each direction: dropped\n"
    "                                   for writers known to repeat the first (auto),\n"
    "                                   always kept, or always dropped\n"
    "  --elements Si,O                  the elements of a VASP 4 file's species\n"
    "  --block N                        the block of a VASP file: 1 the density, 2 the\n"
    "                                   magnetisation (2-4 non-collinear)\n"
    "  --values per-volume|as-is        VASP values divided by the cell volume or kept\n"
    "                                   (default: kept for LOCPOT and ELFCAR only)\n"
    "  --keep-going                     go on with the next file after a failure\n"
    "  --help                           this text\n"
    "An option that a file cannot take (--block on a cube, --value on a cube of one\n"
    "value a point, --elements on a VASP 5 file, ...) refuses that file.\n"
    "Any failure ends the run with a report on standard error and exit status 255;\n"
    "the files converted before it stay complete. With --keep-going a file that fails\n"
    "is reported and left with its complete records only, the others are converted,\n"
    "and the run ends with a line naming the failed files and exit status 255. Memory\n"
    "refused or a stop signal (SIGTERM, SIGINT, ...) still end the run at once.\n";

void put(record_io::platform::file_handle to, std::string_view text) {
  // Nothing is left to report to when standard output or error refuses a write.
  (void)record_io::platform::write_bytes(to, text.data(), text.size());
}

int refuse(const std::string& what) {
  put(record_io::platform::standard_error(), "? rhogridmapper: " + what + "\n");
  put(record_io::platform::standard_error(), usage_line);
  return 255;
}

struct named_file {
  std::string path, stem;
  std::string prefix;  // of its outputs: "" here, "out/", or its own directory's "run1/"
  std::string atoms_output, grid_output;
};

// Drops the first of `endings` that `name` ends with, unless it is the whole name.
void drop_ending(std::string_view& name, std::initializer_list<std::string_view> endings) {
  for (std::string_view ending : endings) {
    if (name.size() > ending.size() && name.ends_with(ending)) {
      name.remove_suffix(ending.size());
      return;
    }
  }
}

// "run/si.xsf.gz" -> "si": a compression ending, then a format ending.
std::string stem_of(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  drop_ending(name, {".gz", ".xz", ".zst", ".bz2"});
  drop_ending(name, {".xsf", ".cube", ".cub"});
  return std::string(name);
}

std::string output_prefix(const std::string& dir) {
  if (dir.empty() || dir.ends_with('/')) return dir;
  return dir + "/";
}

// "run1/CHGCAR" -> "run1/", "CHGCAR" -> "": the prefix of outputs beside the file.
std::string directory_prefix(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// The directory an output prefix leads to, as a user names it: "" -> ".", "run1/" ->
// "run1", "/" -> "/".
std::string directory_of_prefix(const std::string& prefix) {
  if (prefix.empty()) return ".";
  const std::size_t last = prefix.find_last_not_of('/');
  return last == std::string::npos ? "/" : prefix.substr(0, last + 1);
}

// True when both files write the same outputs: one stem, in one directory (by its name
// or by identity: "run1/" and "./run1/", or a link to it).
bool same_outputs(const named_file& a, const named_file& b) {
  if (a.stem != b.stem) return false;
  if (a.prefix == b.prefix) return true;
  record_io::platform::file_identity da, db;
  return record_io::platform::identify_file(directory_of_prefix(a.prefix).c_str(), da) &&
         record_io::platform::identify_file(directory_of_prefix(b.prefix).c_str(), db) && da == db;
}

// The directories of the outputs, before anything is written: --output-dir made with
// its parents when missing, and every directory of an output one that files may be
// made in. Ends the run naming the directory, the part of its path the host refused
// and why.
void prepare_output_directories(const convert_options& options, const std::vector<named_file>& files) {
  if (!options.output_dir.empty()) {
    std::string refused_at;
    if (int refused = record_io::platform::make_directories(options.output_dir, refused_at)) {
      record_io::fail_run_with_text("Output directory cannot be made: " + shown_value(options.output_dir),
                                    record_io::statement_keyword::none, 0, refused_at, refused);
    }
  }
  std::vector<std::string_view> checked;
  for (const named_file& f : files) {
    if (std::find(checked.begin(), checked.end(), f.prefix) != checked.end()) continue;
    checked.push_back(f.prefix);
    const std::string dir = directory_of_prefix(f.prefix);
    const int refused = record_io::platform::directory_refusal(dir.c_str());
    // A file's own directory that is missing: the file is, which its turn reports.
    const bool input_missing = options.beside && (refused == ENOENT || refused == ENOTDIR);
    if (refused != 0 && !input_missing) {
      record_io::fail_run_with_text("Output directory cannot be written: " + shown_value(dir),
                                    record_io::statement_keyword::none, 0, dir, refused);
    }
  }
}

bool parse_value(std::string_view text, value_choice& choice) {
  choice.given = true;
  choice.by_position = text.starts_with('#');
  if (choice.by_position) text.remove_prefix(1);
  return integer_word(text, choice.number);
}

bool parse_elements(std::string_view text, std::vector<std::int32_t>& elements) {
  elements.clear();
  while (true) {
    const std::size_t comma = text.find(',');
    std::int32_t z = 0;
    if (!atomic_number_of_symbol(text.substr(0, comma), z)) return false;
    elements.push_back(z);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

// The option's value is bad: the refusal text; "" when it was taken.
std::string take_option(std::string_view name, std::string_view value, convert_options& o) {
  const std::string bad = "bad value '" + shown_on_terminal(value) + "' for " + shown_on_terminal(name);
  if (name == "--value") return parse_value(value, o.value) ? "" : bad;
  if (name == "--repeated-planes") {
    o.planes_given = true;
    if (value == "auto") o.planes = plane_choice::automatic;
    else if (value == "keep") o.planes = plane_choice::keep;
    else if (value == "drop") o.planes = plane_choice::drop;
    else return bad;
    return "";
  }
  if (name == "--elements") return parse_elements(value, o.elements) ? "" : bad;
  if (name == "--block") {
    o.block_given = true;
    return integer_word(value, o.block) && o.block >= 1 ? "" : bad;
  }
  if (name == "--values") {
    if (value == "per-volume") o.scaling = value_scaling::per_volume;
    else if (value == "as-is") o.scaling = value_scaling::as_is;
    else return bad;
    return "";
  }
  if (name == "--keep-going" || name == "--beside") return "option " + std::string(name) + " takes no value";
  if (name == "--output-dir") {
    if (value.empty()) return bad;
    o.output_dir = value;
    return "";
  }
  return "unknown option '" + shown_on_terminal(name) + "'";
}

// Refuses a file of `format` when an option given is not for its kind, naming the option
// and the file: "--block is for VASP files: h2o.cube is a cube file". What the
// readers' headers tell (one value a point, a VASP 5 header) they refuse themselves.
void refuse_options_not_for(input_format format, const convert_options& o, const data_set& set) {
  struct file_option {
    std::string_view name;
    bool given, cube, vasp;
    std::string_view files;
  };
  const file_option options[] = {
      {"--value", o.value.given, true, false, "cube files of several values a point"},
      {"--repeated-planes", o.planes_given, true, false, "cube files"},
      {"--elements", !o.elements.empty(), false, true, "VASP 4 files"},
      {"--block", o.block_given, false, true, "VASP files"},
      {"--values", o.scaling != value_scaling::by_file_name, false, true, "VASP files"},
  };
  const bool cube = format == input_format::cube, vasp = format == input_format::vasp;
  for (const file_option& option : options) {
    if (!option.given || (cube && option.cube) || (vasp && option.vasp)) continue;
    const std::string_view kind = cube ? "a cube file" : vasp ? "a VASP file" : "an XSF file";
    record_io::fail_run_with_text(std::string(option.name) + " is for " + std::string(option.files) + ": " +
                                      console_text(set, set.input_path) + " is " + std::string(kind),
                                  record_io::statement_keyword::read, structure_unit);
  }
}

void convert_one(const named_file& file, const program_settings& settings, const convert_options& options,
                 run_files& files) {
  const data_set set{file.prefix, file.stem, &settings, file.path, &files};
  open_structure_unit(set);
  // A compressed file, told by its first bytes whatever its name, is read as its text.
  (void)record_io::decompress_unit(structure_unit);
  const input_format format = input_format_of_unit(structure_unit);
  if (format != input_format::unknown) refuse_options_not_for(format, options, set);
  switch (format) {
    case input_format::xsf: {
      structure_file structure(set, structure_file::opened);
      convert_structure_file(set, structure);
      return;
    }
    case input_format::cube: convert_cube_file(set, options); return;
    case input_format::vasp: convert_vasp_file(set, options); return;
    case input_format::tar:
      // About the whole file: no record of it to show.
      record_io::fail_run_with_text(shown_value(file.path) + ": a tar archive: extract the density file first",
                                    record_io::statement_keyword::none, structure_unit);
    case input_format::unknown: break;
  }
  record_io::fail_run_with_text("Not an XSF, cube or VASP file", record_io::statement_keyword::read, structure_unit);
}

}  // namespace

int run_convert_command(std::span<const char* const> arguments) {
  convert_options options;
  std::vector<named_file> files;
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (options_end || !argument.starts_with("--")) {
      files.push_back({std::string(argument), stem_of(argument)});
      continue;
    }
    if (argument == "--") {
      options_end = true;
      continue;
    }
    if (argument == "--help") return answer_on_console(usage_text);
    if (argument == "--keep-going") {
      options.keep_going = true;
      continue;
    }
    if (argument == "--beside") {
      options.beside = true;
      continue;
    }
    std::string_view name = argument, value;
    if (const std::size_t eq = argument.find('='); eq != std::string_view::npos) {
      name = argument.substr(0, eq);
      value = argument.substr(eq + 1);
    } else {
      constexpr std::string_view known[] = {"--value",  "--repeated-planes", "--elements",
                                            "--block",  "--values",          "--output-dir"};
      if (std::find(std::begin(known), std::end(known), name) == std::end(known)) {
        return refuse("unknown option '" + shown_on_terminal(name) + "'");
      }
      if (i + 1 == arguments.size()) return refuse("option " + std::string(name) + " needs a value");
      value = arguments[++i];
    }
    if (const std::string refusal = take_option(name, value, options); !refusal.empty()) return refuse(refusal);
  }
  if (files.empty()) return refuse("no file to convert");
  if (options.beside && !options.output_dir.empty()) {
    return refuse("options --beside and --output-dir exclude each other");
  }

  for (named_file& f : files) {
    if (f.stem.empty()) return refuse("no file name in '" + shown_on_terminal(f.path) + "'");
    f.prefix = options.beside ? directory_prefix(f.path) : output_prefix(options.output_dir);
    f.atoms_output = f.prefix + f.stem + ".in";
    f.grid_output = f.prefix + f.stem + ".data";
    if (f.grid_output.size() > 256) {
      return refuse("output name longer than 256 characters: '" + shown_on_terminal(f.grid_output) + "'");
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = 0; j < files.size(); ++j) {
      if (j > i && same_outputs(files[i], files[j])) {
        // Outputs of files in two directories could go beside them.
        const bool apart = directory_prefix(files[i].path) != directory_prefix(files[j].path) && !options.beside;
        return refuse("'" + shown_on_terminal(files[i].path) + "' and '" + shown_on_terminal(files[j].path) +
                      "' would both write " + shown_on_terminal(files[i].atoms_output) + " and " +
                      shown_on_terminal(files[i].grid_output) +
                      (apart ? " (--beside writes each file's outputs in its directory)" : ""));
      }
      for (const std::string* output : {&files[i].atoms_output, &files[i].grid_output}) {
        if (record_io::platform::same_file(output->c_str(), files[j].path.c_str())) {
          return refuse("output " + shown_on_terminal(*output) + " would replace the input '" +
                        shown_on_terminal(files[j].path) + "'");
        }
      }
    }
  }

  // A failed file's place is named also in a batch log.
  record_io::run_settings record_layer = read_run_settings();
  record_layer.failure_notes = true;
  std::vector<const named_file*> failed;  // with --keep-going
  const int status = record_io::run_guarded(record_layer, [&](const record_io::run_settings& run) {
    program_settings settings = read_program_settings(run);
    settings.reading = xsf_reading::extended;
    prepare_output_directories(options, files);
    // An output is refused when it is, by identity, any input of the command, the
    // element file, or an output written before under another name.
    run_files known(settings);
    for (const named_file& f : files) known.note_input(f.path);
    for (const named_file& f : files) {
      if (!options.keep_going) {
        convert_one(f, settings, options, known);
      } else if (!record_io::run_part_guarded(run, [&] { convert_one(f, settings, options, known); })) {
        failed.push_back(&f);
      }
    }
    // " job done" says that every file was converted.
    if (failed.empty()) {
      record_io::write_list_directed(record_io::default_unit, {"job done"});
      return;
    }
    std::string line("? rhogridmapper: ");
    line.append(std::to_string(failed.size())).append(" of ").append(std::to_string(files.size()));
    line.append(files.size() == 1 ? " file" : " files").append(" not converted:");
    for (const named_file* f : failed) line.append(" ").append(record_io::shown_on_terminal(f->path));
    put(record_io::platform::standard_error(), line + "\n");
  });
  return status == 0 && !failed.empty() ? 255 : status;
}

}  // namespace conversion
