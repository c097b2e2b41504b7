// Start and end of a run, and the failure report.
#include "record_io/run_end.h"

#include <cfenv>
#include <csignal>
#include <string>

#include "record_io/failure_context.h"
#include "record_io/host/platform.h"
#include "record_io/units.h"

namespace record_io {

namespace {

constexpr const char* banner_runtime = "? RECORDIO Runtime Error:\n";
constexpr const char* banner_system = "? System Error:\n";

bool ending = false;

void put_error_text(std::string_view text) {
  // The report must reach standard error even when nothing else works; a failure
  // to write it cannot be reported anywhere.
  (void)platform::write_bytes(platform::standard_error(), text.data(), text.size());
}

std::string_view keyword_text(statement_keyword s) {
  switch (s) {
    case statement_keyword::open: return "OPEN";
    case statement_keyword::close: return "CLOSE";
    case statement_keyword::read: return "READ";
    case statement_keyword::write: return "WRITE";
    case statement_keyword::none: break;
  }
  return "";
}

std::string unit_text(std::int32_t unit) {
  if (unit == default_unit) return "*";
  // Decimal without blanks or leading zeros, built by hand like every number we print.
  std::uint32_t magnitude = unit < 0 ? 0u - static_cast<std::uint32_t>(unit) : static_cast<std::uint32_t>(unit);
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::string text = unit < 0 ? "-" : "";
  while (n > 0) text.push_back(digits[--n]);
  return text;
}

[[noreturn]] void report_and_exit(std::string_view banner, std::string_view message,
                                  statement_keyword statement, std::int32_t unit,
                                  const std::string& context) {
  put_error_text(banner);
  std::string line = "? ";
  line.append(message);
  line.push_back('\n');
  put_error_text(line);
  if (statement != statement_keyword::none) {
    std::string head = "? ";
    head.append(keyword_text(statement));
    head.append("(UNIT=");
    put_error_text(head);
    put_error_text(unit_text(unit) + ",...\n");
  }
  put_error_text(context);
  platform::end_process(255);
}

void close_everything_for_failure() {
  if (ending) return;
  ending = true;
  close_all_units();
}

}  // namespace

bool run_is_ending() { return ending; }

std::string_view message_text(std::int32_t code) {
  switch (code) {
    case code::buffer_allocation_failed: return "Buffer allocation failed";
    case code::read_past_end_of_file: return "Attempt to read past end of file";
    case code::bad_file_name: return "Bad file specification";
    case code::illegal_numeric_character: return "Illegal character in numeric input";
    case code::memory_allocation_fails: return "Runtime memory allocation fails";
    case code::would_replace_control_file: return "Output file would replace the control file";
    case code::record_too_long: return "Record too long for its 32-bit length field";
    default: return "";
  }
}

void start_run(const run_settings& settings) {
  use_settings(settings);
  std::fesetround(FE_TONEAREST);
  std::fenv_t masked;
  std::feholdexcept(&masked);  // clears the flags and masks every exception
  // A closed pipe on standard output is reported as a failed WRITE, not a silent signal.
  std::signal(SIGPIPE, SIG_IGN);
}

void finish_run() {
  close_all_units();
  platform::end_process(0);
}

void fail_run(std::int32_t failure, statement_keyword statement, std::int32_t unit) {
  const std::string context = failure_context(statement, unit);  // "" unless on a terminal
  close_everything_for_failure();
  if (failure >= 10000) report_and_exit(banner_runtime, message_text(failure), statement, unit, context);
  report_and_exit(banner_system, platform::known_system_text(failure), statement, unit, context);
}

void fail_run_host(int error, statement_keyword statement, std::int32_t unit) {
  const std::string context = failure_context(statement, unit);  // "" unless on a terminal
  close_everything_for_failure();
  platform::system_message m = platform::system_text(error);
  report_and_exit(banner_system, m.text, statement, unit, context);
}

}  // namespace record_io
