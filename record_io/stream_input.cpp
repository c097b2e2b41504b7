// Header records looked at ahead, and numbers read as one stream.
#include "record_io/stream_input.h"

#include "record_io/input_window.h"
#include "record_io/numeric/number_from_text.h"
#include "record_io/numeric/value_characters.h"
#include "record_io/parallel_values_scan.h"
#include "record_io/run_failure.h"
#include "record_io/run_settings.h"

namespace record_io {

namespace {

constexpr bool is_separator(char c) { return is_blank(c) || c == '\r' || c == '\n'; }

// The number word at the start of the window (it starts with no separator): taken and
// converted; a word that is no number ends the run. The word ends at a separator or at
// the end of the file.
double take_number_word(input_window& window) {
  std::size_t length = 0;
  for (;;) {
    const std::span<const char> bytes = window.untaken();
    while (length < bytes.size() && !is_separator(bytes[length])) ++length;
    if (length < bytes.size() || !window.refill()) break;
  }
  const std::string_view word(window.untaken().data(), length);
  if (!is_real_text(word)) fail_run(code::illegal_numeric_character, statement_keyword::read, window.unit());
  const double value = double_from_text(word);
  window.consume(length);
  return value;
}

}  // namespace

std::string_view peek_file_start(std::int32_t unit) {
  input_window window(unit);
  if (window.untaken().empty()) (void)window.refill();
  const std::span<const char> bytes = window.untaken();
  return {bytes.data(), bytes.size()};
}

std::optional<std::string_view> peek_text_record(std::int32_t unit) {
  input_window window(unit);
  std::size_t searched = 0;
  for (;;) {
    const std::span<const char> bytes = window.untaken();
    if (const char* lf = find_line_end(bytes.subspan(searched))) {
      std::size_t length = static_cast<std::size_t>(lf - bytes.data());
      if (length > 0 && bytes[length - 1] == '\r') --length;
      return std::string_view(bytes.data(), length);
    }
    searched = bytes.size();
    if (!window.refill()) return std::nullopt;
  }
}

void read_plain_values(std::int32_t unit, std::span<double> out) { read_plain_values(unit, out, nullptr); }

void read_plain_values(std::int32_t unit, std::span<double> out, real_pieces* pieces) {
  input_window window(unit);
  std::size_t done = 0;
  // After a stop in a window the rest of it is scanned on one core: a parallel scan
  // converts the whole window, which would be done again after every such stop.
  int workers = window.settings().workers;
  std::size_t plain_values = 0, plain_bytes = 0;  // read by plain scans, and the bytes they took
  for (;;) {
    if (done == out.size()) {
      if (pieces == nullptr) break;
      out = pieces->next_piece();
      done = 0;
      if (out.empty()) break;
    }
    const std::span<const char> bytes = window.untaken();
    const char* const first = bytes.data();
    const std::span<double> scratch = window.scan_scratch(scratch_needed(bytes.size(), workers));
    const values_scan_result r =
        scan_plain_values_parallel(first, first + bytes.size(), out.subspan(done), scratch, workers, 64 * 1024,
                                   expected_bytes(out.size() - done, plain_bytes, plain_values));
    done += r.converted;
    plain_values += r.converted;
    plain_bytes += static_cast<std::size_t>(r.stop - first);
    if (r.record_start != nullptr) window.begin_record(r.record_start);
    window.consume(static_cast<std::size_t>(r.stop - first));
    if (r.reason == values_scan_stop::filled) continue;
    if (r.reason == values_scan_stop::end_of_range && window.refill()) {
      workers = window.settings().workers;
      continue;
    }
    workers = 1;
    // Anything the plain scan leaves: a lone CR or a TAB between values, a number word
    // of another form, or the last value of a file without its final LF.
    const std::span<const char> rest = window.untaken();
    if (rest.empty()) {
      window.begin_record(rest.data());
      fail_run(code::read_past_end_of_file, statement_keyword::read, unit);
    }
    if (is_separator(rest[0])) {
      if (rest[0] == '\n') window.begin_record(rest.data() + 1);
      window.consume(1);
      continue;
    }
    out[done++] = take_number_word(window);
  }
}

bool only_blanks_remain(std::int32_t unit) {
  input_window window(unit);
  for (;;) {
    const std::span<const char> bytes = window.untaken();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (!is_separator(bytes[i])) {
        window.consume(i);
        return false;
      }
      if (bytes[i] == '\n') window.begin_record(bytes.data() + i + 1);
    }
    window.consume(bytes.size());
    if (!window.refill()) return true;
  }
}

}  // namespace record_io
