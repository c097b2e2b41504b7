// Start and end of a run, and the failure report.
#include "record_io/run_end.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "record_io/failure_context.h"
#include "record_io/host/platform.h"
#include "record_io/host/process.h"
#include "record_io/numeric/integer_digits.h"
#include "record_io/units.h"

namespace record_io {

namespace {

constexpr std::string_view banner_runtime = "? RECORDIO Runtime Error:\n";
constexpr std::string_view banner_system = "? System Error:\n";

bool ending = false;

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

// The report is put together in place: it must go out also when memory is what failed.
class report_text {
 public:
  report_text& operator<<(std::string_view text) {
    const std::size_t n = std::min(text.size(), sizeof chars_ - used_);
    std::memcpy(chars_ + used_, text.data(), n);
    used_ += n;
    return *this;
  }
  report_text& operator<<(std::int32_t unit) {
    if (unit == default_unit) return *this << "*";
    return *this << decimal_integer(unit).view();
  }
  // The report must reach standard error even when nothing else works; a failure
  // to write it cannot be reported anywhere.
  void send() const { (void)platform::write_bytes(platform::standard_error(), chars_, used_); }

 private:
  char chars_[512];
  std::size_t used_ = 0;
};

// The report, then the line of context a terminal gets after it ("" elsewhere).
[[noreturn]] void report_and_exit(std::string_view banner, std::initializer_list<std::string_view> message,
                                  statement_keyword statement, std::int32_t unit, const std::string& context = {}) {
  report_text text;
  text << banner << "? ";
  for (std::string_view part : message) text << part;
  text << "\n";
  if (statement != statement_keyword::none) text << "? " << keyword_text(statement) << "(UNIT=" << unit << ",...\n";
  text.send();
  if (!context.empty()) (void)platform::write_bytes(platform::standard_error(), context.data(), context.size());
  platform::end_process(255);
}

void close_everything_for_failure() {
  if (ending) return;
  ending = true;
  close_all_units();
}

[[noreturn]] void memory_refused() { fail_run(code::buffer_allocation_failed); }

}  // namespace

bool run_is_ending() { return ending; }

std::string_view message_text(std::int32_t code) {
  switch (code) {
    case code::buffer_allocation_failed: return "Buffer allocation failed";
    case code::read_past_end_of_file: return "Attempt to read past end of file";
    case code::bad_file_name: return "Bad file specification";
    case code::illegal_numeric_character: return "Illegal character in numeric input";
    case code::record_too_long: return "Record too long for its 32-bit length field";
    default: return "";
  }
}

void start_run(const run_settings& settings) {
  use_settings(settings);
  platform::use_ieee_arithmetic();
  platform::guard_standard_descriptors();
  platform::catch_stop_signals();
  platform::on_memory_refused(memory_refused);
}

void finish_run() {
  close_all_units();
  platform::end_process(0);
}

void fail_run(std::int32_t failure, statement_keyword statement, std::int32_t unit) {
  // "" unless on a terminal; never when memory is what failed.
  const std::string context =
      failure == code::buffer_allocation_failed ? std::string() : failure_context(statement, unit);
  close_everything_for_failure();
  if (failure >= 10000) report_and_exit(banner_runtime, {message_text(failure)}, statement, unit, context);
  report_and_exit(banner_system, {platform::known_system_text(failure)}, statement, unit, context);
}

void fail_run_with_text(std::string_view message, statement_keyword statement, std::int32_t unit) {
  close_everything_for_failure();
  report_and_exit(banner_runtime, {message}, statement, unit);
}

void fail_run_host(int error, statement_keyword statement, std::int32_t unit) {
  if (platform::stop_signal() != 0) fail_run_stopped(statement, unit);
  const std::string context = failure_context(statement, unit);  // "" unless on a terminal
  close_everything_for_failure();
  platform::system_message m = platform::system_text(error);
  report_and_exit(banner_system, {m.text}, statement, unit, context);
}

void fail_run_stopped(statement_keyword statement, std::int32_t unit) {
  close_everything_for_failure();
  report_and_exit(banner_system, {"The run was stopped by signal ", platform::signal_name(platform::stop_signal()), "."},
                  statement, unit);
}

void stop_if_asked(statement_keyword statement, std::int32_t unit) {
  if (platform::stop_signal() != 0) fail_run_stopped(statement, unit);
}

}  // namespace record_io
