#include "record_io/formatted_output.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

#include "record_io/run_failure.h"
#include "record_io/record_buffer.h"
#include "record_io/units.h"

namespace record_io {

namespace {

using item_kind = format_item::item_kind;

// One record under construction: the characters written so far (record.size() is the
// record end) and the current column, which nx may move past the end.
class record_editor {
 public:
  record_editor(std::int32_t unit, record_buffer& record, const edit_format& format,
                record_sink sink)
      : unit_(unit), record_(record), next_(format.begin()), last_(format.end()),
        end_record_(sink) {
    record_.clear();
  }

  // Carries out the nx and / that stand before the next data descriptor (or the end).
  void position() {
    for (; next_ != last_ && !next_->takes_item(); ++next_) {
      if (next_->kind == descriptor_kind::x) {
        column_ += static_cast<std::size_t>(next_->w);
      } else {
        end_record();
      }
    }
  }

  // The data descriptor for the next value, which must be of kind `value`.
  const edit_descriptor& descriptor_for(item_kind value) {
    position();
    if (next_ == last_) programming_error("write_formatted: more items than data descriptors");
    if (!fits_descriptor(next_->kind, value)) programming_error("write_formatted: item does not fit its descriptor");
    return *next_++;
  }

  // `width` columns at the current column, to be filled by the caller.
  std::span<char> field(std::size_t width) {
    const std::size_t at = column_;
    record_.resize(at + width);  // blanks over any columns skipped by nx
    column_ = at + width;
    return {record_.data() + at, width};
  }

  void put(std::string_view text) {
    std::span<char> out = field(text.size());
    std::copy(text.begin(), text.end(), out.begin());
  }

  void end_record() {
    end_record_(unit_, record_.view());
    record_.clear();
    column_ = 0;
  }

 private:
  std::int32_t unit_;
  record_buffer& record_;
  const edit_descriptor* next_;
  const edit_descriptor* last_;
  record_sink end_record_;
  std::size_t column_ = 0;
};

void edit_real(record_editor& editor, double x) {
  const edit_descriptor& f = editor.descriptor_for(item_kind::real);
  edit_f(editor.field(static_cast<std::size_t>(f.w)), x, f.d);
}

void edit_integer(record_editor& editor, std::int32_t v) {
  const edit_descriptor& i = editor.descriptor_for(item_kind::integer);
  edit_i(editor.field(static_cast<std::size_t>(i.w)), v);
}

}  // namespace

void edit_records(std::int32_t unit, record_buffer& record, const edit_format& format,
                  std::initializer_list<format_item> items, record_sink end_record) {
  record_editor editor(unit, record, format, end_record);
  for (const format_item& item : items) {
    switch (item.kind) {
      case item_kind::character: {
        const edit_descriptor& a = editor.descriptor_for(item_kind::character);
        if (a.kind == descriptor_kind::a) {
          editor.put(item.text());
        } else {
          edit_a(editor.field(static_cast<std::size_t>(a.w)), item.text());
        }
        break;
      }
      case item_kind::integer:
        edit_integer(editor, item.integer);
        break;
      case item_kind::integers:
        for (std::int32_t v : item.integers()) edit_integer(editor, v);
        break;
      case item_kind::real:
        edit_real(editor, item.real);
        break;
      case item_kind::reals:
        for (double x : item.reals()) edit_real(editor, x);
        break;
    }
  }
  editor.position();
  editor.end_record();
}

void write_format_items(std::int32_t unit, const edit_format& format,
                        std::initializer_list<format_item> items) {
  record_buffer& record = statement_record();
  record.begin_statement(statement_keyword::write, unit);
  edit_records(unit, record, format, items, write_text_record);
}

}  // namespace record_io
