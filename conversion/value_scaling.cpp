// The scaling of a density times the cell volume, and its console line.
#include "conversion/value_scaling.h"

namespace conversion {

// An explicit --values option decides alone and its line names it; by_file_name falls through the
// switch to the choice by name, whose line also names the option that would reverse it.
values_scaling scaling_of(value_scaling option, bool kept_by_name, const scaling_kinds& kinds) {
  constexpr std::string_view divided = " Values divided by the cell volume";
  constexpr std::string_view kept = " Values kept as written";
  switch (option) {
    case value_scaling::per_volume: return {true, std::string(divided) + " (--values per-volume)"};
    case value_scaling::as_is: return {false, std::string(kept) + " (--values as-is)"};
    case value_scaling::by_file_name: break;
  }
  // kept_by_name counts only under by_file_name; otherwise the values are taken for a density and
  // the line lists kinds.densities.
  if (kept_by_name) {
    return {false, std::string(kept) + " (" + std::string(kinds.per_point) +
                       " by the file's name); --values per-volume divides them by the cell volume"};
  }
  return {true, std::string(divided) + " (a density: " + std::string(kinds.densities) +
                    ", by the file's name); --values as-is keeps them as written"};
}

}  // namespace conversion
