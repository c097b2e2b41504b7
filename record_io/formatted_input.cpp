#include "record_io/formatted_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "record_io/input_window.h"
#include "record_io/numeric/number_from_text.h"
#include "record_io/run_end.h"
#include "record_io/units.h"

namespace record_io {
namespace {

[[noreturn]] void unsupported(std::string_view format, const char* what) {
  std::fprintf(stderr, "read_formatted: %s in format \"%.*s\"\n", what,
               static_cast<int>(format.size()), format.data());
  std::abort();
}

struct descriptor {
  enum kind_type { a, i, x, slash, end } kind = end;
  std::size_t width = 0;  // 0 for a without width
};

// Walks a format's descriptors in order, each repeated by its repeat count.
class format_cursor {
 public:
  explicit format_cursor(std::string_view format) : format_(format) {
    while (at_ < format_.size() && format_[at_] == ' ') ++at_;
    if (at_ == format_.size() || format_[at_] != '(') unsupported(format_, "no opening parenthesis");
    ++at_;
  }

  descriptor next() {
    if (left_ > 0) {
      --left_;
      return current_;
    }
    skip(" ,");
    if (at_ == format_.size() || format_[at_] == ')') return {};
    const std::size_t repeat = number(1);
    const char c = format_[at_ < format_.size() ? at_ : 0];
    ++at_;
    descriptor d;
    switch (c) {
      case 'a':
      case 'A':
        d = {descriptor::a, number(0)};
        break;
      case 'i':
      case 'I':
        d = {descriptor::i, number(0)};
        if (d.width == 0) unsupported(format_, "an I descriptor without width");
        break;
      case 'x':
      case 'X':
        d = {descriptor::x, repeat};
        current_ = d;
        return d;  // nx is one move of n columns
      case '/':
        d = {descriptor::slash, 0};
        break;
      default:
        unsupported(format_, "an unsupported descriptor");
    }
    current_ = d;
    left_ = repeat - 1;
    return d;
  }

 private:
  void skip(const char* chars) {
    while (at_ < format_.size() && std::strchr(chars, format_[at_]) != nullptr) ++at_;
  }
  std::size_t number(std::size_t absent) {
    if (at_ >= format_.size() || format_[at_] < '0' || format_[at_] > '9') return absent;
    std::size_t n = 0;
    for (; at_ < format_.size() && format_[at_] >= '0' && format_[at_] <= '9'; ++at_) {
      n = n * 10 + static_cast<std::size_t>(format_[at_] - '0');
    }
    return n;
  }

  std::string_view format_;
  std::size_t at_ = 0;
  std::size_t left_ = 0;
  descriptor current_;
};

// How many columns of each record the statement reads: the widths of its fields and
// skips, walked as the statement walks them. A record is taken with only these columns
// kept, whatever its length and however wide its TABs.
std::vector<std::size_t> columns_read(std::string_view format, std::span<const input_item> items) {
  format_cursor cursor(format);
  std::vector<std::size_t> columns{0};
  const auto add = [&](std::size_t width) {
    columns.back() = width > std::numeric_limits<std::size_t>::max() - columns.back()
                         ? std::numeric_limits<std::size_t>::max()
                         : columns.back() + width;
  };
  for (const input_item& item : items) {
    const std::size_t count = item.kind == input_item::kind_type::character ? 1 : item.count;
    for (std::size_t k = 0; k < count; ++k) {
      descriptor d = cursor.next();
      for (; d.kind == descriptor::x || d.kind == descriptor::slash; d = cursor.next()) {
        if (d.kind == descriptor::x) {
          add(d.width);
        } else {
          columns.push_back(0);
        }
      }
      if (d.kind == descriptor::end) return columns;  // a programming error, reported later
      add(d.width == 0 && item.kind == input_item::kind_type::character ? item.characters.size() : d.width);
    }
  }
  return columns;
}

class field_reader {
 public:
  field_reader(std::int32_t unit, std::string_view format, std::span<const input_item> items)
      : unit_(unit), cursor_(format), columns_(columns_read(format, items)), window_(unit),
        record_(window_.take_record(columns_[0])) {}

  // Carries out nx and / up to the next data descriptor and returns it (end when the
  // format has none left).
  descriptor next_data_descriptor() {
    for (;;) {
      const descriptor d = cursor_.next();
      if (d.kind == descriptor::x) {
        col_ += d.width;
      } else if (d.kind == descriptor::slash) {
        record_ = window_.take_record(columns_[++taken_]);
        col_ = 0;
      } else {
        return d;
      }
    }
  }

  // Up to w characters from the read position; fewer at the end of the record.
  std::string_view take(std::size_t width) {
    const std::size_t start = col_ < record_.size() ? col_ : record_.size();
    const std::size_t n = record_.size() - start < width ? record_.size() - start : width;
    col_ += width;
    return record_.substr(start, n);
  }

  void read_character(descriptor d, std::span<char> item) {
    const std::size_t length = item.size();
    const std::size_t width = d.width == 0 ? length : d.width;
    const std::string_view field = take(width);
    // The field is `width` characters, those past the record being blanks; a field
    // wider than the item gives its rightmost characters.
    const std::size_t skip = width > length ? width - length : 0;
    for (std::size_t k = 0; k < length; ++k) {
      const std::size_t j = skip + k;
      item[k] = k < width && j < field.size() ? field[j] : ' ';
    }
  }

  std::int32_t read_integer(descriptor d) {
    const std::size_t start = col_;
    std::string_view field = take(d.width);
    const std::size_t comma = field.find(',');
    if (comma != std::string_view::npos) {
      field = field.substr(0, comma);
      col_ = start + comma + 1;
    }
    std::string digits;  // the field without its blanks: a few characters
    for (char c : field) {
      if (c == ' ' || c == '\t') continue;
      const bool sign = c == '+' || c == '-';
      if (!(c >= '0' && c <= '9') && !(sign && digits.empty())) {
        fail_run(code::illegal_numeric_character, statement_keyword::read, unit_);
      }
      digits.push_back(c);
    }
    return integer_from_text(digits);
  }

 private:
  std::int32_t unit_;
  format_cursor cursor_;
  std::vector<std::size_t> columns_;  // kept of each record, in order
  std::size_t taken_ = 0;             // records taken before the current one
  input_window window_;
  std::string_view record_;
  std::size_t col_ = 0;
};

}  // namespace

void read_formatted(std::int32_t unit, std::string_view format,
                    std::span<const input_item> items) {
  field_reader reader(unit, format, items);
  for (const input_item& item : items) {
    const std::size_t count = item.kind == input_item::kind_type::character ? 1 : item.count;
    for (std::size_t k = 0; k < count; ++k) {
      const descriptor d = reader.next_data_descriptor();
      if (d.kind == descriptor::end) unsupported(format, "more items than data descriptors");
      if (item.kind == input_item::kind_type::character && d.kind == descriptor::a) {
        reader.read_character(d, item.characters);
      } else if (item.kind == input_item::kind_type::integer && d.kind == descriptor::i) {
        item.integers[k] = reader.read_integer(d);
      } else {
        unsupported(format, "an item that does not match its descriptor");
      }
    }
  }
}

}  // namespace record_io
