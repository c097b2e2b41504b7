#include "record_io/formatted_input.h"

#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "record_io/input_window.h"
#include "record_io/misuse.h"
#include "record_io/numeric/number_from_text.h"
#include "record_io/run_failure.h"
#include "record_io/units.h"

namespace record_io {
namespace {

[[noreturn]] void unsupported(const char* what) {
  programming_error(std::string("read_formatted: ") + what);
}

bool is_character_descriptor(const edit_descriptor& d) {
  return d.kind == descriptor_kind::a || d.kind == descriptor_kind::a_w;
}

// How many columns of each record the statement reads: the widths of its fields and
// skips, walked as the statement walks them. A record is taken with only these columns
// kept, whatever its length and however wide its TABs.
std::vector<std::size_t> columns_read(const edit_format& format, std::span<const input_item> items) {
  std::vector<std::size_t> columns{0};
  const auto add = [&](std::size_t width) {
    columns.back() = width > std::numeric_limits<std::size_t>::max() - columns.back()
                         ? std::numeric_limits<std::size_t>::max()
                         : columns.back() + width;
  };
  const edit_descriptor* next = format.begin();
  for (const input_item& item : items) {
    const std::size_t count = item.kind == input_item::kind_type::character ? 1 : item.count;
    for (std::size_t k = 0; k < count; ++k) {
      for (; next != format.end() && !next->takes_item(); ++next) {
        if (next->kind == descriptor_kind::x) {
          add(static_cast<std::size_t>(next->w));
        } else {
          columns.push_back(0);
        }
      }
      if (next == format.end()) return columns;  // a programming error, reported later
      const bool whole_item = next->kind == descriptor_kind::a && item.kind == input_item::kind_type::character;
      add(whole_item ? item.characters.size() : static_cast<std::size_t>(next->w));
      ++next;
    }
  }
  return columns;
}

class field_reader {
 public:
  field_reader(std::int32_t unit, const edit_format& format, std::span<const input_item> items)
      : unit_(unit), next_(format.begin()), last_(format.end()), columns_(columns_read(format, items)),
        window_(unit), record_(window_.take_record(columns_[0])) {}

  // Carries out nx and / up to the next data descriptor and returns it (nullptr when
  // the format has none left).
  const edit_descriptor* next_data_descriptor() {
    for (; next_ != last_ && !next_->takes_item(); ++next_) {
      if (next_->kind == descriptor_kind::x) {
        col_ += static_cast<std::size_t>(next_->w);
      } else {
        record_ = window_.take_record(columns_[++taken_]);
        col_ = 0;
      }
    }
    return next_ == last_ ? nullptr : next_++;
  }

  // Up to w characters from the read position; fewer at the end of the record.
  std::string_view take(std::size_t width) {
    const std::size_t start = col_ < record_.size() ? col_ : record_.size();
    const std::size_t n = record_.size() - start < width ? record_.size() - start : width;
    col_ += width;
    return record_.substr(start, n);
  }

  void read_character(const edit_descriptor& d, std::span<char> item) {
    const std::size_t length = item.size();
    const std::size_t width = d.kind == descriptor_kind::a ? length : static_cast<std::size_t>(d.w);
    const std::string_view field = take(width);
    // The field is `width` characters, those past the record being blanks; a field
    // wider than the item gives its rightmost characters.
    const std::size_t skip = width > length ? width - length : 0;
    for (std::size_t k = 0; k < length; ++k) {
      const std::size_t j = skip + k;
      item[k] = k < width && j < field.size() ? field[j] : ' ';
    }
  }

  std::int32_t read_integer(const edit_descriptor& d) {
    const std::size_t start = col_;
    std::string_view field = take(static_cast<std::size_t>(d.w));
    const std::size_t comma = field.find(',');
    if (comma != std::string_view::npos) {
      field = field.substr(0, comma);
      col_ = start + comma + 1;
    }
    std::string digits;  // the field without its blanks: a few characters
    for (char c : field) {
      if (c != ' ' && c != '\t') digits.push_back(c);
    }
    if (!is_integer_text(digits)) fail_run(code::illegal_numeric_character, statement_keyword::read, unit_);
    return integer_from_text(digits);
  }

 private:
  std::int32_t unit_;
  const edit_descriptor* next_;
  const edit_descriptor* last_;
  std::vector<std::size_t> columns_;  // kept of each record, in order
  std::size_t taken_ = 0;             // records taken before the current one
  input_window window_;
  std::string_view record_;
  std::size_t col_ = 0;
};

}  // namespace

void read_formatted(std::int32_t unit, const edit_format& format,
                    std::span<const input_item> items) {
  field_reader reader(unit, format, items);
  for (const input_item& item : items) {
    const std::size_t count = item.kind == input_item::kind_type::character ? 1 : item.count;
    for (std::size_t k = 0; k < count; ++k) {
      const edit_descriptor* d = reader.next_data_descriptor();
      if (d == nullptr) unsupported("more items than data descriptors");
      if (item.kind == input_item::kind_type::character && is_character_descriptor(*d)) {
        reader.read_character(*d, item.characters);
      } else if (item.kind == input_item::kind_type::integer && d->kind == descriptor_kind::i) {
        item.integers[k] = reader.read_integer(*d);
      } else {
        unsupported("an item that does not match its descriptor");
      }
    }
  }
}

}  // namespace record_io
