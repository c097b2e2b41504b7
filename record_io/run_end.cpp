// The guard of a run: its start, its end, and the failure report.
#include "record_io/run_end.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "record_io/decompressed_input.h"
#include "record_io/failure_context.h"
#include "record_io/host/platform.h"
#include "record_io/host/process.h"
#include "record_io/numeric/integer_digits.h"
#include "record_io/read_progress.h"
#include "record_io/units.h"

namespace record_io {

namespace {

constexpr std::string_view banner_runtime = "? RECORDIO Runtime Error:\n";
constexpr std::string_view banner_system = "? System Error:\n";

// The file a failure removes, and the line that then follows the report.
std::string stale_path, stale_note;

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
    const std::size_t n = used_ < limit_ ? std::min(text.size(), limit_ - used_) : 0;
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
  // Text from here on ends `room` bytes before the end, until the limit is lifted: a
  // long message is cut, its line end and the statement line still fit.
  void keep_room(std::size_t room) { limit_ = sizeof chars_ - room; }
  void lift_limit() { limit_ = sizeof chars_; }

 private:
  char chars_[512];
  std::size_t used_ = 0;
  std::size_t limit_ = sizeof chars_;
};

// The report, then the line of context after it ("" unless notes are asked for),
// then the note of a removed stale file ("" when none was removed).
void send_report(std::string_view banner, std::initializer_list<std::string_view> message,
                 statement_keyword statement, std::int32_t unit, const std::string& context,
                 bool stale_removed) {
  clear_progress_line();  // every report starts on a clean line
  report_text text;
  text << banner << "? ";
  text.keep_room(32);  // "\n" and "? WRITE(UNIT=-2147483648,...\n"
  for (std::string_view part : message) text << part;
  text.lift_limit();
  text << "\n";
  if (statement != statement_keyword::none) text << "? " << keyword_text(statement) << "(UNIT=" << unit << ",...\n";
  text.send();
  if (!context.empty()) (void)platform::write_bytes(platform::standard_error(), context.data(), context.size());
  if (stale_removed) (void)platform::write_bytes(platform::standard_error(), stale_note.data(), stale_note.size());
}

// A failed READ gets a line naming its place when notes are asked for (also after the
// caller's own text); memory failures and stop signals get none.
bool wants_context(const run_failure& f) {
  switch (f.what_failed()) {
    case run_failure::kind::coded: return f.code() != code::buffer_allocation_failed;
    case run_failure::kind::host:
    case run_failure::kind::text: return true;
    case run_failure::kind::stopped: break;
  }
  return false;
}

// Closes every unit for a failure. A failure met while closing (memory) takes the
// place of the one being reported, as the later word on why the run ended.
void close_for_failure(run_failure& failure) {
  for (;;) {
    try {
      close_all_units_after_failure();
      return;
    } catch (const run_failure& later) {
      failure = later;
    }
  }
}

// What follows a report: the line of context, and whether a stale file was removed.
struct after_report {
  std::string context;
  bool stale_removed = false;
};

// What the guard does with a failure before its report: the line of context taken
// while the units are open, every unit closed (which may put a later failure in its
// place), then the stale file named removed.
after_report close_for_report(run_failure& failure, const run_settings& settings) {
  report_damage_first(failure);
  after_report after;
  after.context =
      wants_context(failure) ? failure_context(failure, settings) : std::string();
  close_for_failure(failure);
  after.stale_removed = !stale_path.empty() && platform::remove_unheld_file(stale_path.c_str());
  stale_path.clear();
  return after;
}

// The one writer of failure reports.
void write_report(const run_failure& failure, const after_report& after) {
  const std::string& context = after.context;
  const bool stale_removed = after.stale_removed;
  const statement_keyword statement = failure.statement();
  const std::int32_t unit = failure.unit();
  switch (failure.what_failed()) {
    case run_failure::kind::coded:
      if (failure.code() >= 10000) {
        send_report(banner_runtime, {message_text(failure.code())}, statement, unit, context, stale_removed);
      } else {
        send_report(banner_system, {platform::known_system_text(failure.code())}, statement, unit, context, stale_removed);
      }
      break;
    case run_failure::kind::host:
      send_report(banner_system, {platform::system_text(failure.host_error()).text}, statement, unit, context, stale_removed);
      break;
    case run_failure::kind::stopped:
      send_report(banner_system,
                  {"The run was stopped by signal ", platform::signal_name(failure.host_error()), "."}, statement,
                  unit, context, stale_removed);
      break;
    case run_failure::kind::text:
      send_report(banner_runtime, {failure.text()}, statement, unit, context, stale_removed);
      break;
  }
}

int report_failure(run_failure failure, const run_settings& settings) {
  const after_report after = close_for_report(failure, settings);
  write_report(failure, after);
  return 255;
}

// Failures that are not a part's own: memory refused, a stop signal, the console
// refusing a write. Every later part would meet them too.
bool ends_the_run(const run_failure& f) {
  switch (f.what_failed()) {
    case run_failure::kind::coded:
      if (f.code() == code::buffer_allocation_failed) return true;
      break;
    case run_failure::kind::stopped: return true;
    case run_failure::kind::host:
    case run_failure::kind::text: break;
  }
  return f.unit() == default_unit && f.statement() == statement_keyword::write;
}

[[noreturn]] void memory_refused() { throw allocation_failure(); }

// The new-handler of the run, and the one before it back when the run ends.
class new_handler_of_run {
 public:
  new_handler_of_run() : previous_(platform::on_memory_refused(memory_refused)) {}
  ~new_handler_of_run() { (void)platform::on_memory_refused(previous_); }
  new_handler_of_run(const new_handler_of_run&) = delete;
  new_handler_of_run& operator=(const new_handler_of_run&) = delete;

 private:
  platform::memory_handler previous_;
};

}  // namespace

void remove_at_failure(std::string path, std::string note) {
  stale_path = std::move(path);
  stale_note = std::move(note);
}

int run_guarded(const run_settings& settings, const std::function<void(const run_settings&)>& body) {
  platform::use_ieee_arithmetic();
  platform::guard_standard_descriptors();
  if (settings.stop_signals) platform::catch_stop_signals();
  set_failure_hint(0, nullptr);  // no hint of an earlier run in this process
  remove_at_failure({}, {});
  const new_handler_of_run handler;
  try {
    body(settings);
    close_all_units();
    return 0;
  } catch (const run_failure& failure) {
    return report_failure(failure, settings);
  }
}

bool run_part_guarded(const run_settings& settings, const std::function<void()>& part) {
  set_failure_hint(0, nullptr);  // no hint, and no stale file, of an earlier part
  remove_at_failure({}, {});
  try {
    part();
    return true;
  } catch (const run_failure& caught) {
    if (ends_the_run(caught)) throw;
    run_failure failure = caught;
    const after_report after = close_for_report(failure, settings);
    // Memory refused while closing: the run's guard reports it, with nothing left open.
    if (ends_the_run(failure)) throw failure;
    write_report(failure, after);
    return false;
  }
}

}  // namespace record_io
