// How a run starts and ends.
//
//   start_run(settings)  IEEE double, round to nearest, every exception masked; the
//                 settings of the run (run_settings.h) in force; closed standard
//                 descriptors taken so that no file lands on them; a refused C++
//                 allocation anywhere ends the run with 10004 "Buffer allocation failed"
//                 (no statement line) and the usual cut-back, never an abort; SIGTERM,
//                 SIGINT and SIGHUP noted, to stop the run at its next hand-over
//                 (stop_if_asked); a file size limit and a closed pipe are refused writes.
//   finish_run()  closes every unit, exits with status 0, prints nothing.
//   fail_run(code, statement, unit)
//                 closes every unit first (completed records stay on disk), then
//                 writes the report to standard error, each line ended by LF alone:
//                   ? RECORDIO Runtime Error:            (codes 10000 and up)
//                   ? System Error:                      (the host's codes)
//                   ? <message text>
//                   ? READ(UNIT=10,...                   (only with a statement)
//                 and exits with status -1 (255).
//                 Records cut short are never left: a file under way keeps exactly its
//                 complete records (output_buffer.h).
//   fail_run_host(errno, statement, unit)   the same for a host error, mapped by
//                 platform::system_text; when a stop signal came, as fail_run_stopped.
//   fail_run_stopped(statement, unit)   the same, for a stop signal:
//                   ? System Error:
//                   ? The run was stopped by signal SIGTERM.     (SIGINT, SIGHUP)
//                   ? WRITE(UNIT=11,...
//   stop_if_asked(statement, unit)   fail_run_stopped when a stop signal came; else
//                 nothing. Called where output is handed to the host and where input
//                 is read from it, never per value.
//   fail_run_with_text(message, statement, unit)   the runtime report with the
//                 caller's own message: ("Output file would replace ...", open, 11) ->
//                 "? RECORDIO Runtime Error:" / "? Output file would replace ..." /
//                 "? OPEN(UNIT=11,...".
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "record_io/run_settings.h"

namespace record_io {

// The console: written "*" in a report.
constexpr std::int32_t default_unit = std::numeric_limits<std::int32_t>::min();

enum class statement_keyword { none, open, close, read, write };

// The record layer's own failure codes.
namespace code {
constexpr std::int32_t buffer_allocation_failed = 10004;
constexpr std::int32_t read_past_end_of_file = 10013;
constexpr std::int32_t bad_file_name = 10014;
constexpr std::int32_t illegal_numeric_character = 10016;
constexpr std::int32_t record_too_long = 10081;
// Host codes that have a fixed text.
constexpr std::int32_t access_denied = 5;
}  // namespace code

// Text of a record-layer code (10000 and up); empty when the code has none.
std::string_view message_text(std::int32_t code);

void start_run(const run_settings& settings);
[[noreturn]] void finish_run();
[[noreturn]] void fail_run(std::int32_t code, statement_keyword statement = statement_keyword::none,
                           std::int32_t unit = 0);
[[noreturn]] void fail_run_host(int error, statement_keyword statement, std::int32_t unit);
[[noreturn]] void fail_run_stopped(statement_keyword statement, std::int32_t unit);
void stop_if_asked(statement_keyword statement, std::int32_t unit);
[[noreturn]] void fail_run_with_text(std::string_view message, statement_keyword statement, std::int32_t unit);

// True once a failure report is under way: units are being closed for it, and a
// further host refusal while closing is passed over instead of reported.
bool run_is_ending();

}  // namespace record_io
