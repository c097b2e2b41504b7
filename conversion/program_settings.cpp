/*
 * Turns environment variables into the program's settings in two steps. read_run_settings runs
 * before the run and never fails: a refused thread count is kept as 0 workers.
 * read_program_settings runs inside the run, takes that result, reports the 0 as a failure, and
 * reads the remaining choices, failing on any it refuses. The *_from helpers each parse one value
 * and return a default, a count or a refusal flag. The *_text helpers build the failure texts.
 */
#include "conversion/program_settings.h"

#include <cstdint>
#include <limits>
#include <string>

#include "conversion/element_file.h"
#include "record_io/host/platform.h"
#include "record_io/run_failure.h"

namespace conversion {

// Reads an optional sign, then digits until the first other byte: "12ab" gives 12 and "x" gives 0.
// The width is capped at INT_MAX as it grows, so a long run of digits cannot overflow. "-0" gives
// 0, because only a nonzero negative falls back to 8.
int tab_width_from(bool set, std::string_view value) {
  if (!set || value.empty() || value.size() > 19) return 8;
  std::size_t i = 0;
  bool negative = false;
  if (value[i] == '+' || value[i] == '-') negative = value[i++] == '-';
  std::uint64_t width = 0;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
    width = width * 10 + static_cast<std::uint64_t>(value[i++] - '0');
    if (width > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
      width = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    }
  }
  if (negative && width != 0) return 8;
  return static_cast<int>(width);
}

// Only bare digits are taken, with no sign or blank. The loop stops once n passes 64. For "65", n
// becomes 65 with p at the end, and 65 > 64 gives 0. For "1000", the loop stops at 100 with a
// digit left, which also gives 0.
int worker_count_from(bool set, const char* value, unsigned cores) {
  if (set && *value != '\0') {
    int n = 0;
    const char* p = value;
    while (*p >= '0' && *p <= '9' && n <= 64) n = n * 10 + (*p++ - '0');
    return *p == '\0' && n >= 1 && n <= 64 ? n : 0;
  }
  // An unset or empty count uses the usable cores, clamped to 1 through 8. A report of 0 cores
  // still gives 1 worker.
  if (cores == 0) return 1;
  return cores > 8 ? 8 : static_cast<int>(cores);
}

bool xsf_reading_from(bool set, std::string_view value, xsf_reading& reading) {
  if (!set || value.empty()) {
    reading = xsf_reading::standard;
    return true;
  }
  if (value == "extended") {
    reading = xsf_reading::extended;
    return true;
  }
  return false;
}

std::string unknown_reading_text(std::string_view value) {
  std::string text = "RHOGRIDMAPPER_XSF=\"" + shown_value(value);
  text += "\" is not a reading of structure files; accepted: \"extended\", or unset or empty for the standard reading";
  return text;
}

std::string bad_thread_count_text(std::string_view value) {
  return "RHOGRIDMAPPER_THREADS=\"" + shown_text(value) +
         "\" is not a number of cores; accepted: 1 to 64, or unset or empty for the cores the process may run on "
         "(at most 8)";
}

// An empty value counts as unset. Only exactly "always" turns the notes on, and `always` is
// written only when the value is accepted.
bool notes_always_from(bool set, std::string_view value, bool& always) {
  if (set && !value.empty() && value != "always") return false;
  always = set && value == "always";
  return true;
}

std::string unknown_notes_text(std::string_view value) {
  std::string text = "RHOGRIDMAPPER_NOTES=\"" + shown_text(value);
  text += "\" is not a choice of notes; accepted: \"always\", or unset or empty for notes on a terminal only";
  return text;
}

record_io::run_settings read_run_settings() {
  namespace platform = record_io::platform;
  record_io::run_settings s;
  std::string value;
  bool set = platform::environment_value("TABSIZE", value);
  s.tab_width = tab_width_from(set, value);
  set = platform::environment_value("RHOGRIDMAPPER_THREADS", value);
  s.workers = worker_count_from(set, value.c_str(), platform::usable_cores());
  s.terminal_notes = platform::is_terminal(platform::standard_error());
  // A value that names no choice is refused inside the run (read_program_settings).
  set = platform::environment_value("RHOGRIDMAPPER_NOTES", value);
  (void)notes_always_from(set, value, s.failure_notes);
  return s;
}

program_settings read_program_settings(const record_io::run_settings& record_layer) {
  namespace platform = record_io::platform;
  program_settings s;
  s.record_layer = record_layer;
  std::string value;
  // workers is 0 only for a refused count, so the variable is read again just to show its value in
  // the failure text.
  if (s.record_layer.workers == 0) {
    // A count refused when the record layer's part was read, reported from inside the run.
    (void)platform::environment_value("RHOGRIDMAPPER_THREADS", value);
    record_io::fail_run_with_text(bad_thread_count_text(value), record_io::statement_keyword::none, 0);
  }
  // Only exactly "1" enables phase times; any other value, set or not, leaves them off.
  s.phase_times = platform::environment_value("RHOGRIDMAPPER_PHASE_TIMES", value) && value == "1";
  bool set = platform::environment_value("RHOGRIDMAPPER_XSF", value);
  if (!xsf_reading_from(set, value, s.reading)) {
    record_io::fail_run_with_text(unknown_reading_text(value), record_io::statement_keyword::none, 0);
  }
  set = platform::environment_value("RHOGRIDMAPPER_NOTES", value);
  bool notes_always = false;
  if (!notes_always_from(set, value, notes_always)) {
    record_io::fail_run_with_text(unknown_notes_text(value), record_io::statement_keyword::none, 0);
  }
  // An empty name means the built-in table alone, and element_file then stays "".
  if (platform::environment_value("RHOGRIDMAPPER_ELEMENTS", value) && !value.empty()) {
    s.elements = read_element_file(value);
    s.element_file = value;
  }
  return s;
}

}  // namespace conversion
