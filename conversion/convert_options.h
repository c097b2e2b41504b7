// The choices a user makes for the files named on the convert command line
// (convert_command.h), passed to the readers of cube and VASP files.
//
//   value     --value 7 (an orbital id) or --value #2 (the second value of a point): which
//             value of a cube holding several a point is converted
//   planes    --repeated-planes auto|keep|drop: the last plane of each direction of a
//             cube kept or dropped (auto: dropped only for a writer known to repeat it,
//             when it does; cube_file.h)
//   elements  --elements Si,O: the atomic numbers of the species of a VASP 4 file
//   block     --block 2: the block of a VASP file (1 the total density)
//   scaling   --values per-volume|as-is: VASP values divided by the cell volume or kept
//             (unset: kept for files named LOCPOT or ELFCAR, divided for the others)
//   keep_going  --keep-going: a file that fails is reported and the next one converted
//   output_dir  --output-dir DIR: where the outputs go ("" the working directory)
//   beside      --beside: each file's outputs in the file's own directory
// An option given that a file cannot take refuses that file before anything of it is
// written (convert_command.h): --value, --repeated-planes on cube files only (--value on
// those of several values a point, or naming the one value: --value #1), --block,
// --values on VASP files only, --elements on VASP 4 files only. planes_given and
// block_given say whether those two were given (their defaults are values too).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace conversion {

struct value_choice {
  bool given = false;
  bool by_position = false;  // #K
  std::int64_t number = 0;   // the id, or K
};

enum class plane_choice { automatic, keep, drop };
enum class value_scaling { by_file_name, per_volume, as_is };

struct convert_options {
  value_choice value;
  plane_choice planes = plane_choice::automatic;
  bool planes_given = false;
  std::vector<std::int32_t> elements;
  std::int64_t block = 1;
  bool block_given = false;
  value_scaling scaling = value_scaling::by_file_name;
  std::string output_dir;  // "" the working directory
  bool keep_going = false;
  bool beside = false;
};

}  // namespace conversion
