// A record read for its first values only.
#include "record_io/record_values.h"

#include "record_io/input_window.h"
#include "record_io/numeric/value_characters.h"
#include "record_io/unit_connection.h"

namespace record_io {

namespace {

// Keeps what a value_splitter would read of a record, byte by byte.
class kept_values {
 public:
  kept_values(record_buffer& into, std::size_t count) : into_(into), left_(count) { into_.clear(); }

  bool done() const { return done_; }

  // Every call looks at one byte (never an LF) and keeps it, a blank for it, or nothing.
  void add(char c) {
    if (c == '\r') return;
    if (!ends_value(c)) {
      if (!in_value_) {
        if (left_ == 0) {
          done_ = true;
          return;
        }
        --left_;
        in_value_ = true;
        comma_since_value_ = false;
      }
      keep(c);
      return;
    }
    // A blank, a comma or a slash: the end of any value under way.
    in_value_ = false;
    if (left_ == 0) {
      done_ = true;
    } else if (is_blank(c)) {
      blank_pending_ = into_.size() > 0;
    } else {
      keep(c);
      done_ = c == '/' || comma_since_value_;
      comma_since_value_ = true;
    }
  }

 private:
  void keep(char c) {
    if (blank_pending_) into_.push_back(' ');
    blank_pending_ = false;
    into_.push_back(c);
  }

  record_buffer& into_;
  std::size_t left_;                // values still to keep
  bool in_value_ = false;
  bool blank_pending_ = false;
  bool comma_since_value_ = true;   // a comma here stands where a value belongs
  bool done_ = false;
};

}  // namespace

std::string_view read_record_values(std::int32_t unit, std::size_t count) {
  input_window window(unit);
  record_buffer& kept = connected_unit(unit).assembled;
  kept.fail_as(statement_keyword::read, unit);
  kept_values values(kept, count);
  for (;;) {
    const std::span<const char> bytes = window.untaken();
    const char* const lf = find_line_end(bytes);
    const std::size_t length = lf == nullptr ? bytes.size() : static_cast<std::size_t>(lf - bytes.data());
    for (std::size_t i = 0; i < length && !values.done(); ++i) values.add(bytes[i]);
    if (lf != nullptr) {
      window.consume(length + 1);
      return kept.view();
    }
    window.consume(length);
    window.refill_in_record();
  }
}

std::optional<std::string_view> peek_record_values(std::int32_t unit, std::size_t count, std::size_t most) {
  input_window window(unit);
  record_buffer& kept = connected_unit(unit).assembled;
  kept.fail_as(statement_keyword::read, unit);
  std::size_t searched = 0;
  for (;;) {
    const std::span<const char> bytes = window.untaken();
    if (const char* lf = find_line_end(bytes.subspan(searched))) {
      const std::size_t length = static_cast<std::size_t>(lf - bytes.data());
      if (length > most + (length > 0 && bytes[length - 1] == '\r' ? 1 : 0)) return std::nullopt;
      kept_values values(kept, count);
      for (std::size_t i = 0; i < length && !values.done(); ++i) values.add(bytes[i]);
      return kept.view();
    }
    searched = bytes.size();
    if (searched > most + 1 || !window.refill()) return std::nullopt;
  }
}

bool at_end_of_file(std::int32_t unit) {
  input_window window(unit);
  return window.untaken().empty() && !window.refill();
}

}  // namespace record_io
