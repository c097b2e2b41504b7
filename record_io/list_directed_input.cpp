#include "record_io/list_directed_input.h"

#include <cstring>
#include <span>
#include <string_view>

#include "record_io/numeric/plain_values_scanner.h"
#include "record_io/parallel_values_scan.h"
#include "record_io/host/platform.h"
#include "record_io/host/workers.h"
#include "record_io/numeric/number_from_text.h"
#include "record_io/run_end.h"
#include "record_io/run_settings.h"
#include "record_io/input_window.h"
#include "record_io/record_buffer.h"
#include "record_io/units.h"

namespace record_io {
namespace {

using item_kind = input_item::kind_type;

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool is_quote(char c) { return c == '\'' || c == '"'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }

// The longest part of a record already converted that a grid read keeps in the window.
constexpr std::size_t long_record_keep = 64 * 1024;

// Where the values of all but the first chunk of a grid window are converted; kept
// from one window to the next.
std::span<double> grid_scratch(std::size_t count, std::int32_t unit) {
  static double* values = nullptr;
  static std::size_t capacity = 0;
  if (count > capacity) {
    platform::release(values);
    values = static_cast<double*>(platform::allocate(count * sizeof(double)));
    capacity = values == nullptr ? 0 : count;
    if (values == nullptr) fail_run(code::buffer_allocation_failed, statement_keyword::read, unit);
  }
  return {values, count};
}

// The value buffer: quoted values and the value of a repeat count.
record_buffer& value_buffer() {
  static record_buffer buffer;
  return buffer;
}

enum class token_kind { value, null, slash };

struct token {
  token_kind kind;
  std::string_view text{};
  bool quoted = false;
};

class list_reader {
 public:
  // The statement's first record is taken when the first value is looked for, so a
  // double array can be read straight from the window from its very first record.
  explicit list_reader(std::int32_t unit) : unit_(unit) {
    value_buffer().begin_statement(statement_keyword::read, unit);
  }

  // A statement takes at least one record, even when it has no value to read.
  void finish() {
    if (!started_) next_record();
  }

  bool repeat_pending() const { return repeat_left_ > 0; }

  // Passes over blanks in the current record; true when nothing is left of it.
  bool record_used_up() {
    while (col_ < record_.size() && is_blank(record_[col_])) ++col_;
    return col_ == record_.size();
  }

  token next(item_kind kind);

  // Reads plain values into `out` straight from the unit's input window, starting
  // at the record after the current one (at the statement's first record when none
  // was taken yet); returns how many it stored. The record
  // holding the place where it stopped becomes the current record.
  std::size_t read_plain_values(std::span<double> out);

  void fail_illegal_character() const {
    fail_run(code::illegal_numeric_character, statement_keyword::read, unit_);
  }

 private:
  void next_record() {
    record_ = read_text_record(unit_);
    col_ = 0;
    started_ = true;
  }
  token quoted_value(char quote);
  token remember_repeat(std::uint64_t count, token first);

  std::int32_t unit_;
  std::string_view record_;
  std::size_t col_ = 0;
  bool started_ = false;          // the statement has taken its first record
  bool comma_separates_ = false;  // a value came last, so a comma is its separator
  std::uint64_t repeat_left_ = 0;
  token repeat_{token_kind::null};
};

token list_reader::next(item_kind kind) {
  if (repeat_left_ > 0) {
    --repeat_left_;
    return repeat_;
  }
  for (;;) {
    if (record_used_up()) {
      next_record();
      continue;
    }
    const char c = record_[col_];
    if (c == ',') {
      ++col_;
      if (comma_separates_) {
        comma_separates_ = false;
        continue;
      }
      return {token_kind::null};
    }
    if (c == '/') return {token_kind::slash};
    comma_separates_ = true;
    if (is_quote(c) && kind == item_kind::character) {
      ++col_;
      return quoted_value(c);
    }
    const std::size_t start = col_;
    while (col_ < record_.size() && !ends_value(record_[col_])) ++col_;
    const std::string_view v = record_.substr(start, col_ - start);
    std::size_t star = 0;
    while (star < v.size() && is_digit(v[star])) ++star;
    if (star == 0 || star == v.size() || v[star] != '*') return {token_kind::value, v};
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < star; ++i) {
      count = count * 10 + static_cast<unsigned>(v[i] - '0');
      if (count > 0xFFFFFFFFu) count = 0xFFFFFFFFu;  // more than any statement takes
    }
    if (count == 0) return {token_kind::value, v};
    const std::string_view rest = v.substr(star + 1);
    if (rest.empty()) return remember_repeat(count, {token_kind::null});
    if (is_quote(rest[0]) && kind == item_kind::character) {
      col_ = start + star + 2;
      return remember_repeat(count, quoted_value(rest[0]));
    }
    record_buffer& b = value_buffer();
    b.clear();
    b.append(rest);
    return remember_repeat(count, {token_kind::value, b.view()});
  }
}

token list_reader::remember_repeat(std::uint64_t count, token first) {
  repeat_ = first;
  repeat_left_ = count - 1;
  return first;
}

// After the opening quote: up to the matching quote, a doubled quote standing for
// one, continued over record ends, which add nothing.
token list_reader::quoted_value(char quote) {
  record_buffer& b = value_buffer();
  b.clear();
  for (;;) {
    if (col_ >= record_.size()) {
      next_record();
      continue;
    }
    const std::string_view rest = record_.substr(col_);
    const std::size_t q = rest.find(quote);
    if (q == std::string_view::npos) {
      b.append(rest);
      col_ = record_.size();
      continue;
    }
    b.append(rest.substr(0, q));
    col_ += q + 1;
    if (col_ < record_.size() && record_[col_] == quote) {
      b.push_back(quote);
      ++col_;
      continue;
    }
    return {token_kind::value, b.view(), true};
  }
}

std::size_t list_reader::read_plain_values(std::span<double> out) {
  unit_connection& u = connected_unit(unit_);
  std::size_t record_start = u.in_next;  // of the record holding `at`
  std::size_t at = u.in_next;
  std::size_t done = 0;
  for (;;) {
    const char* const base = u.in_data.get();
    const int workers = settings().workers;
    const std::span<double> scratch = grid_scratch(scratch_needed(u.in_fill - at, workers), unit_);
    const values_scan_result r =
        scan_plain_values_parallel(base + at, base + u.in_fill, out.subspan(done), scratch, workers);
    done += r.converted;
    at = static_cast<std::size_t>(r.stop - base);
    if (r.record_start != nullptr) record_start = static_cast<std::size_t>(r.record_start - base);
    if (r.reason != values_scan_stop::end_of_range) break;
    // Keep the record under way in the window and read on. Of a very long record only
    // the part from `at` is kept: `at` lies between values, and what follows reads the
    // same from there (where a TAB's blanks end does not matter between numbers), so a
    // grid written on one line needs no window the size of the grid.
    if (at - record_start > long_record_keep) record_start = at;
    const std::size_t column = at - record_start;
    u.in_next = record_start;
    const bool more = fill_input(u);  // moves the record under way to the front
    record_start = u.in_next;
    at = record_start + column;
    if (!more) break;  // the end of the file; the record read below reports it
  }
  // The scanner passed no CR or TAB inside this record before `at`, so the record as
  // read_text_record gives it has the same columns up to there.
  u.in_next = record_start;
  record_ = read_text_record(unit_);
  started_ = true;
  col_ = at - record_start;
  if (done > 0) comma_separates_ = true;
  return done;
}

void assign_character(std::span<char> item, std::string_view v) {
  const std::size_t n = v.size() < item.size() ? v.size() : item.size();
  if (n > 0) std::memcpy(item.data(), v.data(), n);
  std::memset(item.data() + n, ' ', item.size() - n);
}

}  // namespace

void read_list_directed(std::int32_t unit, std::span<const input_item> items) {
  list_reader reader(unit);
  for (const input_item& item : items) {
    switch (item.kind) {
      case item_kind::character: {
        const token t = reader.next(item_kind::character);
        if (t.kind == token_kind::slash) return;
        if (t.kind == token_kind::value) assign_character(item.characters, t.text);
        break;
      }
      case item_kind::integer:
        for (std::size_t k = 0; k < item.count; ++k) {
          const token t = reader.next(item_kind::integer);
          if (t.kind == token_kind::slash) return;
          if (t.kind == token_kind::null) continue;
          if (t.quoted || !is_integer_text(t.text)) {
            const bool word_taken = !t.quoted && item.integer_from_word != nullptr &&
                                    item.integer_from_word(t.text, item.integers[k]);
            if (!word_taken) reader.fail_illegal_character();
            continue;
          }
          item.integers[k] = integer_from_text(t.text);
        }
        break;
      case item_kind::real:
        for (std::size_t k = 0; k < item.count;) {
          if (!reader.repeat_pending() && reader.record_used_up()) {
            k += reader.read_plain_values({item.reals + k, item.count - k});
            continue;
          }
          const token t = reader.next(item_kind::real);
          if (t.kind == token_kind::slash) return;
          if (t.kind == token_kind::value) {
            if (t.quoted || !is_real_text(t.text)) reader.fail_illegal_character();
            item.reals[k] = double_from_text(t.text);
          }
          ++k;
        }
        break;
    }
  }
  reader.finish();
}

}  // namespace record_io
