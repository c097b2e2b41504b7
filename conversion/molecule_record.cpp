// One record of a molecule's ATOMS block.
#include "conversion/molecule_record.h"

#include <cstring>

#include "conversion/element_symbols_table.h"
#include "record_io/numeric/number_from_text.h"

namespace conversion {

namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The values of a record one after the other: blanks, or one comma with blanks around
// it, stand between two values.
class value_cursor {
 public:
  explicit value_cursor(std::string_view record) : text_(record) {}

  bool at_end() {
    skip_blanks();
    return at_ == text_.size();
  }

  std::string_view next() {
    skip_blanks();
    if (!first_ && at_ < text_.size() && text_[at_] == ',') {
      ++at_;
      skip_blanks();
    }
    first_ = false;
    const std::size_t start = at_;
    while (at_ < text_.size() && !is_blank(text_[at_]) && text_[at_] != ',' && text_[at_] != '/') ++at_;
    return text_.substr(start, at_ - start);
  }

 private:
  void skip_blanks() {
    while (at_ < text_.size() && is_blank(text_[at_])) ++at_;
  }
  std::string_view text_;
  std::size_t at_ = 0;
  bool first_ = true;
};

bool is_integer_word(std::string_view v) {
  std::size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  if (i == v.size()) return false;
  for (; i < v.size(); ++i) {
    if (!is_digit(v[i])) return false;
  }
  return true;
}

// What a list-directed READ takes as a double: digits and + - . E e D d, or a sign
// and then I or N (infinity, NaN).
bool is_real_word(std::string_view v) {
  if (v.empty()) return false;
  std::size_t i = 0;
  if (v[i] == '+' || v[i] == '-') ++i;
  if (i < v.size() && std::strchr("IiNn", v[i]) != nullptr) return true;
  for (char c : v) {
    if (!is_digit(c) && std::strchr("+-.EeDd", c) == nullptr) return false;
  }
  return true;
}

}  // namespace

molecule_record read_molecule_record(std::string_view record) {
  molecule_record r;
  value_cursor values(record);
  if (values.at_end()) return r;
  r.first_word = values.next();
  if (is_integer_word(r.first_word)) {
    r.atom.atomic_number = record_io::integer_from_text(r.first_word);
  } else if (!atomic_number_of_symbol(r.first_word, r.atom.atomic_number)) {
    r.kind = molecule_record_kind::other;
    return r;
  }
  r.kind = molecule_record_kind::atom;
  for (double& coordinate : r.atom.position) {
    const std::string_view v = values.next();
    if (!is_real_word(v)) {
      r.kind = molecule_record_kind::bad_position;
      return r;
    }
    coordinate = record_io::double_from_text(v);
  }
  return r;
}

}  // namespace conversion
