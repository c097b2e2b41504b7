#include "record_io/list_directed_input.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

#include "record_io/input_window.h"
#include "record_io/numeric/plain_values_scanner.h"
#include "record_io/numeric/number_from_text.h"
#include "record_io/numeric/value_characters.h"
#include "record_io/parallel_values_scan.h"
#include "record_io/record_buffer.h"
#include "record_io/run_failure.h"

namespace record_io {
namespace {

using item_kind = input_item::kind_type;

constexpr bool is_quote(char c) { return c == '\'' || c == '"'; }

enum class token_kind { value, null, slash };

struct token {
  token_kind kind;
  std::string_view text{};
  bool quoted = false;
};

// The bytes of a value as far as a statement keeps them: all of them for a number, the
// first `length` characters of a character value (after any repeat count).
constexpr std::size_t whole_value = std::numeric_limits<std::size_t>::max();

// A tokenizer of the unit's input window. It walks the file's bytes as they come: a CR
// is dropped wherever it stands, an LF ends the current record, and a TAB counts as a
// blank between values. Only inside a quoted value does a TAB stand for blanks, so
// the column is followed (modulo the tab width) to know how many; nothing of a record
// is held but the value being taken, and of that only what its item keeps.
class list_reader {
 public:
  explicit list_reader(std::int32_t unit)
      : window_(unit), value_(statement_keyword::read, unit), tab_(window_.settings().tab_width) {}

  // The rest of the current record is taken, through its LF: the next statement starts
  // on a new record, and a statement takes at least one record. True when the rest held
  // anything but blanks and CRs.
  bool finish() {
    bool held = false;
    for (;;) {
      const std::span<const char> bytes = window_.untaken();
      const char* lf = find_line_end(bytes);
      const std::size_t rest = lf != nullptr ? static_cast<std::size_t>(lf - bytes.data()) : bytes.size();
      for (std::size_t i = 0; i < rest && !held; ++i) held = !is_blank(bytes[i]) && bytes[i] != '\r';
      if (lf != nullptr) {
        window_.consume(rest + 1);
        return held;
      }
      window_.consume(bytes.size());
      window_.refill_in_record();
    }
  }

  bool repeat_pending() const { return repeat_left_ > 0; }

  // True at the statement's start, or when only blanks are left of the current record
  // (they are passed over): a plain scan may start here.
  bool record_used_up() {
    if (!taken_any_) return true;
    if (const std::span<const char> bytes = window_.untaken(); !bytes.empty() && !is_blank(bytes[0]) &&
                                                                bytes[0] != '\r') {
      return bytes[0] == '\n';
    }
    for (;;) {
      const std::span<const char> bytes = window_.untaken();
      std::size_t i = 0;
      while (i < bytes.size() && (is_blank(bytes[i]) || bytes[i] == '\r')) ++i;
      pass_blanks(bytes.first(i));
      if (i < bytes.size()) return bytes[i] == '\n';
      window_.refill_in_record();
    }
  }

  token next(item_kind kind, std::size_t keep);

  // Reads plain values into `out` straight from the window, from the current place
  // (the statement's first record, or the end of the current one); returns how many it
  // stored. The scan stops before anything else, in whatever record it reached.
  std::size_t read_plain_values(std::span<double> out);

  // An illegal character ends the run; but a record without LF is no record at all, so
  // the end of the file before the LF of the current record is what gets reported then.
  [[noreturn]] void fail_illegal_character() {
    window_.mark_failed_value(value_start_);
    finish();
    fail_run(code::illegal_numeric_character, statement_keyword::read, window_.unit());
  }

 private:
  char peek() {
    if (window_.untaken().empty()) window_.refill_in_record();
    return window_.untaken()[0];
  }
  void take(std::size_t n) {
    window_.consume(n);
    advance_column(n);
  }
  // n characters that are neither CR nor TAB nor LF moved the column on.
  void advance_column(std::size_t n) { column_ += n; }
  void pass_blanks(std::span<const char> blanks);
  void skip_separating_blanks();
  token undelimited_value(item_kind kind, std::size_t keep);
  void gather_value(bool character, std::size_t keep);
  token quoted_value(char quote, std::size_t keep);
  token remember_repeat(std::uint64_t count, token first);

  input_window window_;
  record_buffer value_;   // a value that is not in the window in one piece
  const int tab_;
  std::size_t column_ = 0;        // of the next byte, counted from the record's start or
                                  // from the last tab stop a TAB reached
  bool taken_any_ = false;        // the statement has looked at a byte
  bool comma_separates_ = false;  // a value came last, so a comma is its separator
  std::uint64_t repeat_left_ = 0;
  token repeat_{token_kind::null};
  std::uint64_t value_start_ = no_value;  // file offset of the last value taken
  std::size_t plain_values_ = 0, plain_bytes_ = 0;  // read by plain scans, and the bytes they took
};

void list_reader::pass_blanks(std::span<const char> blanks) {
  window_.consume(blanks.size());
  for (char c : blanks) {
    if (c == ' ') {
      advance_column(1);
    } else if (c == '\t') {
      column_ = 0;  // at a tab stop
    }
  }
}

// Passes over blanks, TABs, CRs and record ends.
void list_reader::skip_separating_blanks() {
  taken_any_ = true;
  if (const std::span<const char> bytes = window_.untaken(); !bytes.empty() && !is_blank(bytes[0]) &&
                                                              bytes[0] != '\r' && bytes[0] != '\n') {
    return;  // at a value or a separator already
  }
  for (;;) {
    const std::span<const char> bytes = window_.untaken();
    std::size_t i = 0;
    std::size_t from = 0;  // where the blanks of the current record begin
    for (; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\n') {
        window_.consume(i + 1 - from);
        window_.begin_record(bytes.data() + i + 1);
        column_ = 0;
        from = i + 1;
      } else if (!is_blank(c) && c != '\r') {
        break;
      }
    }
    pass_blanks(bytes.subspan(from, i - from));
    if (i < bytes.size()) return;
    window_.refill_in_record();
  }
}

token list_reader::next(item_kind kind, std::size_t keep) {
  if (repeat_left_ > 0) {
    --repeat_left_;
    return repeat_;
  }
  for (;;) {
    skip_separating_blanks();
    const char c = peek();
    if (c == ',') {
      take(1);
      if (comma_separates_) {
        comma_separates_ = false;
        continue;
      }
      return {token_kind::null};
    }
    if (c == '/') return {token_kind::slash};
    comma_separates_ = true;
    value_start_ = window_.offset();
    if (is_quote(c) && kind == item_kind::character) {
      take(1);
      return quoted_value(c, keep);
    }
    return undelimited_value(kind, keep);
  }
}

// A value up to the next blank, TAB, comma, slash or LF. A repeat count r* before it
// makes it stand for r items: r* alone for r nulls, r*c for r times c, r*'...' for r
// times a quoted character value.
token list_reader::undelimited_value(item_kind kind, std::size_t keep) {
  const bool character = kind == item_kind::character;
  std::string_view v;
  bool in_window = false;
  {
    // Most values lie in the window in one piece, without CR: they are looked at there.
    const std::span<const char> bytes = window_.untaken();
    std::size_t i = 0;
    while (i < bytes.size() && is_decimal_digit(bytes[i])) ++i;
    const bool repeat = i > 0 && i < bytes.size() && bytes[i] == '*';
    if (repeat && i + 1 < bytes.size() && is_quote(bytes[i + 1]) && character) {
      in_window = true;
      ++i;  // r*, the quoted value follows
    } else {
      while (i < bytes.size() && !ends_value(bytes[i]) && bytes[i] != '\n' && bytes[i] != '\r') ++i;
      in_window = i < bytes.size() && bytes[i] != '\r';
    }
    if (in_window) {
      v = {bytes.data(), i};
      take(i);
      if (!repeat) return {token_kind::value, v};  // the common case: a value as it stands
    }
  }
  if (!in_window) gather_value(character, keep);
  if (!in_window) v = value_.view();
  std::size_t star = 0;
  while (star < v.size() && is_decimal_digit(v[star])) ++star;
  if (star == 0 || star == v.size() || v[star] != '*') return {token_kind::value, v};
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < star; ++i) {
    count = count * 10 + static_cast<unsigned>(v[i] - '0');
    if (count > 0xFFFFFFFFu) count = 0xFFFFFFFFu;  // more than any statement takes
  }
  if (count == 0) return {token_kind::value, v};
  const std::string_view repeated = v.substr(star + 1);
  if (repeated.empty()) {
    if (character && is_quote(peek())) {
      const char quote = peek();
      take(1);
      return remember_repeat(count, quoted_value(quote, keep));
    }
    return remember_repeat(count, {token_kind::null});
  }
  if (!in_window) return remember_repeat(count, {token_kind::value, repeated});
  // The repeated value must outlive the window's bytes.
  value_.clear();
  value_.append(repeated.substr(0, std::min(repeated.size(), keep)));
  return remember_repeat(count, {token_kind::value, value_.view()});
}

// A value that runs past the window or holds a CR, gathered in the value buffer while
// the window moves on. The digits of a repeat count and its '*' are all kept; of the
// rest only `keep` characters, the others are passed over as they come. With r* before
// a quote, for a character item, it stops after the '*'.
void list_reader::gather_value(bool character, std::size_t keep) {
  value_.clear();
  bool leading_digits = true;
  std::size_t rest = 0;  // characters kept after the leading digits
  for (;;) {
    if (leading_digits) {
      const std::span<const char> bytes = window_.untaken();
      std::size_t i = 0;
      for (; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') continue;
        if (c == '*' && value_.size() > 0) {
          value_.push_back(c);
          advance_column(1);
          window_.consume(i + 1);
          if (character && is_quote(peek())) return;
          leading_digits = false;
          break;
        }
        if (!is_decimal_digit(c)) {
          window_.consume(i);
          leading_digits = false;
          break;
        }
        value_.push_back(c);
        advance_column(1);
      }
      if (leading_digits) {  // the window ended inside the digits
        window_.consume(i);
        window_.refill_in_record();
        continue;
      }
    }
    const std::span<const char> more = window_.untaken();
    for (std::size_t i = 0; i < more.size();) {
      const char c = more[i];
      if (ends_value(c) || c == '\n') {
        window_.consume(i);
        return;
      }
      if (c == '\r') {
        ++i;
        continue;
      }
      std::size_t j = i + 1;
      while (j < more.size() && !ends_value(more[j]) && more[j] != '\n' && more[j] != '\r') ++j;
      const std::size_t n = j - i;
      if (rest < keep) value_.append(std::string_view(more.data() + i, std::min(n, keep - rest)));
      rest = rest + n < rest ? keep : rest + n;
      advance_column(n);
      i = j;
    }
    window_.consume(more.size());
    window_.refill_in_record();
  }
}

token list_reader::remember_repeat(std::uint64_t count, token first) {
  repeat_ = first;
  repeat_left_ = count - 1;
  return first;
}

// After the opening quote: up to the matching quote, a doubled quote standing for
// one, continued over record ends, which add nothing. Of the value only `keep`
// characters are held; a TAB stands for its blanks (as far as they are kept).
token list_reader::quoted_value(char quote, std::size_t keep) {
  value_.clear();
  const auto add = [&](std::string_view chars) {
    if (value_.size() < keep) value_.append(chars.substr(0, std::min(chars.size(), keep - value_.size())));
  };
  for (;;) {
    const char c = peek();
    if (c == quote) {
      take(1);
      if (peek() != quote) return {token_kind::value, value_.view(), true};
      take(1);
      add(std::string_view(&quote, 1));
    } else if (c == '\n') {
      window_.consume(1);
      window_.begin_record(window_.untaken().data());
      column_ = 0;
    } else if (c == '\r') {
      window_.consume(1);
    } else if (c == '\t' && tab_ > 0) {
      window_.consume(1);
      const std::size_t blanks = static_cast<std::size_t>(tab_) - column_ % static_cast<std::size_t>(tab_);
      column_ = 0;
      if (value_.size() < keep) value_.append(std::min(blanks, keep - value_.size()), ' ');
    } else {
      // A run of ordinary characters in one piece.
      const std::span<const char> bytes = window_.untaken();
      std::size_t n = 1;
      while (n < bytes.size() && bytes[n] != quote && bytes[n] != '\n' && bytes[n] != '\r' && bytes[n] != '\t') ++n;
      add(std::string_view(bytes.data(), n));
      take(n);
    }
  }
}

std::size_t list_reader::read_plain_values(std::span<double> out) {
  taken_any_ = true;
  std::size_t done = 0;
  for (;;) {
    const std::span<const char> bytes = window_.untaken();
    const char* const first = bytes.data();
    const int workers = window_.settings().workers;
    const std::span<double> scratch = window_.scan_scratch(scratch_needed(bytes.size(), workers));
    const values_scan_result r =
        scan_plain_values_parallel(first, first + bytes.size(), out.subspan(done), scratch, workers, 64 * 1024,
                                   expected_bytes(out.size() - done, plain_bytes_, plain_values_));
    done += r.converted;
    plain_values_ += r.converted;
    plain_bytes_ += static_cast<std::size_t>(r.stop - first);
    // The scan passes no TAB, and a CR only right before an LF: from the last record
    // start the column is the count of bytes.
    if (r.record_start != nullptr) {
      window_.begin_record(r.record_start);
      column_ = 0;
      window_.consume(static_cast<std::size_t>(r.record_start - first));
      take(static_cast<std::size_t>(r.stop - r.record_start));
    } else {
      take(static_cast<std::size_t>(r.stop - first));
    }
    if (r.reason != values_scan_stop::end_of_range) break;
    if (!window_.refill()) break;  // the end of the file: what is looked at next reports it
  }
  if (done > 0) comma_separates_ = true;
  return done;
}

void assign_character(std::span<char> item, std::string_view v) {
  const std::size_t n = v.size() < item.size() ? v.size() : item.size();
  if (n > 0) std::memcpy(item.data(), v.data(), n);
  std::memset(item.data() + n, ' ', item.size() - n);
}

// Gives each item its values until the items or a slash end the statement.
void read_items(list_reader& reader, std::span<const input_item> items) {
  for (const input_item& item : items) {
    switch (item.kind) {
      case item_kind::character: {
        const token t = reader.next(item_kind::character, item.characters.size());
        if (t.kind == token_kind::slash) return;
        if (t.kind == token_kind::value) assign_character(item.characters, t.text);
        break;
      }
      case item_kind::integer:
        for (std::size_t k = 0; k < item.count; ++k) {
          const token t = reader.next(item_kind::integer, whole_value);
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
      case item_kind::real: {
        std::span<double> piece(item.reals, item.count);
        for (std::size_t k = 0;;) {
          if (k == piece.size()) {
            if (item.pieces == nullptr) break;
            piece = item.pieces->next_piece();
            k = 0;
            if (piece.empty()) break;
          }
          if (!reader.repeat_pending() && reader.record_used_up()) {
            k += reader.read_plain_values(piece.subspan(k));
            continue;
          }
          const token t = reader.next(item_kind::real, whole_value);
          if (t.kind == token_kind::slash) return;
          if (t.kind == token_kind::value) {
            if (t.quoted || !is_real_text(t.text)) reader.fail_illegal_character();
            piece[k] = double_from_text(t.text);
          }
          ++k;
        }
        break;
      }
    }
  }
}

}  // namespace

void read_list_directed(std::int32_t unit, std::span<const input_item> items) {
  list_reader reader(unit);
  read_items(reader, items);
  (void)reader.finish();
}

bool read_list_directed_leaving(std::int32_t unit, std::span<const input_item> items) {
  list_reader reader(unit);
  read_items(reader, items);
  return reader.finish();
}

}  // namespace record_io
