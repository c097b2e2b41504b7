// The user's element table.
#include "conversion/element_file.h"

#include "record_io/host/platform.h"
#include "record_io/host/process.h"
#include "record_io/numeric/number_from_text.h"
#include "record_io/numeric/value_characters.h"
#include "record_io/run_failure.h"

namespace conversion {

namespace {

using record_io::is_blank;
using record_io::is_decimal_digit;
// Only ASCII letters count, so a symbol with any other byte is refused.
constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr std::string_view wrong_shape = "expected: atomic number, symbol, minimum radius";
constexpr std::string_view bad_number = "the atomic number is not an integer from 0 to 118";
constexpr std::string_view bad_symbol = "the symbol is not one or two letters";
constexpr std::string_view bad_radius = "the minimum radius is not a number from 0 to 9.99";

// The read stops once the text passes this size, so a file of exactly 1 MiB is still taken whole.
constexpr std::size_t largest_file = 1 << 20;

// The values of a line; false when it does not hold exactly three, or a comma or a
// slash stands where a value belongs.
bool split_row(std::string_view line, std::string_view (&values)[3]) {
  // Each of the three values must be non-empty, and at_end must then hold, so a fourth value makes
  // the line bad as well.
  record_io::value_splitter splitter(line);
  for (std::string_view& v : values) {
    v = splitter.next();
    if (v.empty()) return false;
  }
  return splitter.at_end();
}

bool read_number(std::string_view v, std::int32_t& number) {
  // At most three digits keep z below 1000, so it cannot overflow; "007" gives 7.
  if (v.empty() || v.size() > 3) return false;
  std::int32_t z = 0;
  for (char c : v) {
    if (!is_decimal_digit(c)) return false;
    z = z * 10 + (c - '0');
  }
  // The number is stored even when it exceeds 118: "119" leaves 119 in `number` and returns false.
  number = z;
  return z <= 118;
}

bool read_symbol(std::string_view v, char (&symbol)[3]) {
  if (v.empty() || v.size() > 2 || !is_letter(v[0]) || (v.size() == 2 && !is_letter(v[1]))) return false;
  symbol[0] = v[0];
  symbol[1] = v.size() == 2 ? v[1] : '_';
  symbol[2] = '\0';
  return true;
}

bool read_radius(std::string_view v, double& radius) {
  // No sign or exponent is allowed, so the radius is never negative; ".5" and "5." pass, "." alone
  // has no digit and fails.
  std::size_t digits = 0, points = 0;
  for (char c : v) {
    if (is_decimal_digit(c)) {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return false;
    }
  }
  if (digits == 0 || points > 1) return false;
  radius = record_io::double_from_text(v);
  return radius <= 9.99;
}

[[noreturn]] void fail_with(const std::string& path, std::string_view detail) {
  // A stop signal that ended the open or a read is reported as the stop it is.
  if (record_io::platform::stop_signal() != 0) {
    record_io::fail_run_stopped(record_io::statement_keyword::none, 0);
  }
  // The path goes through shown_value, so unprintable bytes show as "?" and a long path is cut.
  std::string text = "Element file \"" + shown_value(path) + "\"";
  text += detail;
  record_io::fail_run_with_text(text, record_io::statement_keyword::none, 0);
}

}  // namespace

std::string shown_text(std::string_view text) {
  std::string shown;
  for (char c : text) shown.push_back(c >= ' ' && c <= '~' ? c : '?');
  return shown;
}

std::string shown_value(std::string_view text) {
  constexpr std::size_t longest = 200, head = 100;
  if (text.size() <= longest) return shown_text(text);
  // 100 + 3 + 97 = 200: a 250-character value keeps characters 0 to 99, then "...", then its last
  // 97.
  return shown_text(text.substr(0, head)) + "..." + shown_text(text.substr(text.size() - (longest - head - 3)));
}

element_file_fault parse_element_rows(std::string_view text, std::vector<element_row>& rows) {
  std::size_t line_number = 0;
  while (!text.empty()) {
    // Every line counts, skipped ones too, so the reported number is the line's place in the file.
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without LF is still read; text ending in LF leaves the loop without an extra
    // empty line.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t first = 0;
    while (first < line.size() && is_blank(line[first])) ++first;
    // Blank lines and comment lines are passed over.
    if (first == line.size() || line[first] == '#') continue;

    std::string_view values[3];
    // Zero-initialized, so fields a failed check never reaches hold no leftovers.
    element_row row{};
    if (!split_row(line, values)) return {line_number, wrong_shape};
    if (!read_number(values[0], row.atomic_number)) return {line_number, bad_number};
    if (!read_symbol(values[1], row.symbol)) return {line_number, bad_symbol};
    if (!read_radius(values[2], row.min_radius)) return {line_number, bad_radius};
    // A duplicate is never appended, so at most one earlier row matches; it takes the new values
    // and keeps its place.
    bool replaced = false;
    for (element_row& earlier : rows) {
      if (earlier.atomic_number == row.atomic_number) {
        earlier = row;
        replaced = true;
      }
    }
    if (!replaced) rows.push_back(row);
  }
  return {};
}

std::vector<element_row> read_element_file(const std::string& path) {
  namespace platform = record_io::platform;
  const platform::open_result opened = platform::open_read_write(path.c_str(), true);
  if (opened.handle == platform::invalid_handle) {
    fail_with(path, std::string(" cannot be read: ").append(platform::system_text(opened.error).text));
  }
  std::string text;
  int error = 0;
  // A file that is not regular is treated as too large, so nothing is read from it.
  bool too_large = !platform::is_regular_file(opened.handle);
  while (!too_large) {
    char block[4096];
    std::size_t got = 0;
    error = platform::read_bytes(opened.handle, block, sizeof block, got);
    if (error != 0 || got == 0) break;
    text.append(block, got);
    too_large = text.size() > largest_file;
  }
  (void)platform::close_file(opened.handle);
  // A read error is reported ahead of the size, since the loop stops at the first error.
  if (error != 0) fail_with(path, std::string(" cannot be read: ").append(platform::system_text(error).text));
  if (too_large) fail_with(path, " cannot be read: it is no regular file of at most 1 MiB");

  std::vector<element_row> rows;
  const element_file_fault fault = parse_element_rows(text, rows);
  // A line of 0 means every line was good.
  if (fault.line != 0) {
    fail_with(path, ", line " + std::to_string(fault.line) + ": " + std::string(fault.reason));
  }
  return rows;
}

}  // namespace conversion
