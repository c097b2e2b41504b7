// Whether the values of a file are divided by the cell volume, and the console line that
// says which and why. A format whose files hold a density times the cell volume, unless
// the file's name says they hold values a point already, decides here, so that every
// such format says it in the same words.
//
//   scaling_of(option, kept_by_name, kinds) -> {divided, line}
//     option        --values (convert_options.h): by_file_name unless given
//     kept_by_name  the file's name says its values are a point's already (a LOCPOT)
//     kinds         the format's files of either sort, as the line names them
// With kinds {"CHGCAR, AECCAR, CHG, PARCHG", "LOCPOT/ELFCAR"}:
//   (by_file_name, false) -> divided, " Values divided by the cell volume (a density:
//                            CHGCAR, AECCAR, CHG, PARCHG, by the file's name); --values
//                            as-is keeps them as written"
//   (by_file_name, true)  -> kept, " Values kept as written (LOCPOT/ELFCAR by the
//                            file's name); --values per-volume divides them by the cell
//                            volume"
//   (per_volume, any)     -> divided, " Values divided by the cell volume (--values
//                            per-volume)"
//   (as_is, any)          -> kept, " Values kept as written (--values as-is)"
#pragma once

#include <string>
#include <string_view>

#include "conversion/convert_options.h"

namespace conversion {

struct scaling_kinds {
  std::string_view densities;  // files holding a density times the cell volume
  std::string_view per_point;  // files the name keeps as written
};

struct values_scaling {
  bool divided = true;  // by the cell volume
  std::string line;     // the console line
};

values_scaling scaling_of(value_scaling option, bool kept_by_name, const scaling_kinds& kinds);

}  // namespace conversion
