// Telling cube, VASP and XSF files apart by their first records.
#include "conversion/input_format.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "conversion/header_words.h"
#include "record_io/stream_input.h"

namespace conversion {

namespace {

// Only this many records are split off the head. The format tests look at no more than the sixth,
// and first_words searches these for its record.
constexpr std::size_t records_looked_at = 64;

// Splits at each LF. A last piece without an LF is still kept. A CR before the LF stays in the
// record, and header_words later parts it off as a blank. An empty head gives no records.
std::vector<std::string_view> first_records(std::string_view head) {
  std::vector<std::string_view> records;
  while (!head.empty() && records.size() < records_looked_at) {
    const std::size_t lf = head.find('\n');
    records.push_back(head.substr(0, lf));
    if (lf == std::string_view::npos) break;
    head.remove_prefix(lf + 1);
  }
  return records;
}

bool all_reals(const std::vector<std::string_view>& words, std::size_t from) {
  double x = 0;
  return std::all_of(words.begin() + static_cast<std::ptrdiff_t>(from), words.end(),
                     [&](std::string_view w) { return real_word(w, x); });
}

// An integer, then reals, `size` words in all.
bool count_and_reals(std::string_view record, std::size_t size) {
  // The size is checked before words[0] is read. The sizes asked for are 4 or 5, so at least one
  // word is there.
  const std::vector<std::string_view> words = header_words(record);
  std::int64_t n = 0;
  return words.size() == size && integer_word(words[0], n) && all_reals(words, 1);
}

bool reals(std::string_view record, std::size_t size) {
  const std::vector<std::string_view> words = header_words(record);
  return words.size() == size && all_reals(words, 0);
}

// Indexed from zero: r[2] is the third record (count and origin, with an optional fifth number),
// and r[3] to r[5] are the three axis records. The first two records are titles and are not looked
// at.
bool is_cube(const std::vector<std::string_view>& r) {
  return r.size() >= 6 && (count_and_reals(r[2], 4) || count_and_reals(r[2], 5)) && count_and_reals(r[3], 4) &&
         count_and_reals(r[4], 4) && count_and_reals(r[5], 4);
}

// r[1] is the scale (one or three reals), and r[2] to r[4] are the three lattice rows.
bool is_vasp(const std::vector<std::string_view>& r) {
  return r.size() >= 5 && (reals(r[1], 1) || reals(r[1], 3)) && reals(r[2], 3) && reals(r[3], 3) && reals(r[4], 3);
}

// The first record that is neither blank nor a comment, split into words; empty when
// there is none.
std::vector<std::string_view> first_words(const std::vector<std::string_view>& records) {
  for (std::string_view record : records) {
    std::vector<std::string_view> words = header_words(record);
    // words[0][0] always exists, because header_words never yields an empty word.
    if (!words.empty() && words[0][0] != '#') return words;
  }
  return {};
}

bool is_xsf_keyword(std::string_view first_word) {
  constexpr std::array<std::string_view, 10> keywords{"CRYSTAL",  "SLAB",     "POLYMER",   "MOLECULE",  "ATOMS",
                                                      "PRIMVEC",  "CONVVEC",  "PRIMCOORD", "CONVCOORD", "ANIMSTEPS"};
  std::string word(first_word);
  // Only ASCII a to z are raised, so "atoms" and "Atoms" match "ATOMS". Other bytes stay as they
  // are.
  for (char& c : word) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  // "BEGIN_BLOCK_DATAGRID3D" matches both as a BEGIN_ word and by holding DATAGRID.
  return std::find(keywords.begin(), keywords.end(), word) != keywords.end() || word.starts_with("BEGIN_") ||
         word.find("DATAGRID") != std::string::npos;
}

bool is_xsf(const std::vector<std::string_view>& records) {
  const std::vector<std::string_view> words = first_words(records);
  return !words.empty() && is_xsf_keyword(words[0]);
}

// A keyword record of its own ("ATOMS", "ANIMSTEPS 3"): the atom records of a molecule
// after it ("6 0.0 0.0 0.0") would otherwise pass for a cube's header, whose first
// record is a title of free text.
bool opens_as_xsf(const std::vector<std::string_view>& records) {
  const std::vector<std::string_view> words = first_words(records);
  if (words.empty() || !is_xsf_keyword(words[0])) return false;
  std::int64_t n = 0;
  // all_of over no words is true, so a bare "ATOMS" qualifies. "ATOMS 6 0.0" does not, because 0.0
  // is no integer word.
  return std::all_of(words.begin() + 1, words.end(), [&](std::string_view w) { return integer_word(w, n); });
}

}  // namespace

// The order of the tests matters. A tar archive needs more than 257 bytes to be told at all. A
// bare keyword record is taken before the cube test, which a molecule's atom records could pass.
// Any other keyword record is taken only after both the cube and VASP tests fail.
input_format format_of_text(std::string_view head) {
  constexpr std::size_t tar_magic_at = 257;
  if (head.size() > tar_magic_at && head.substr(tar_magic_at).starts_with("ustar")) return input_format::tar;
  const std::vector<std::string_view> records = first_records(head);
  if (opens_as_xsf(records)) return input_format::xsf;
  if (is_cube(records)) return input_format::cube;
  if (is_vasp(records)) return input_format::vasp;
  if (is_xsf(records)) return input_format::xsf;
  return input_format::unknown;
}

// The start is peeked, not taken, so the chosen reader still begins at the first record.
input_format input_format_of_unit(std::int32_t unit) { return format_of_text(record_io::peek_file_start(unit)); }

}  // namespace conversion
