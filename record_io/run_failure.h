// A failure of the run, as a value: what failed, for which statement on which unit, and
// any text of its own. Every part of the record layer ends a statement this way; the
// failure unwinds to the one guard of the run (run_end.h), which closes the units and
// writes the report. Depends on nothing of the record layer: it is the bottom of it.
//
//   fail_run(10013, read, 10)       throws run_failure{record code 10013, READ, unit 10}
//                                   -> "? RECORDIO Runtime Error:" / "? Attempt to read
//                                      past end of file" / "? READ(UNIT=10,..."
//   fail_run(5, write, 11)          a code below 10000 is a host code with a fixed text
//                                   -> "? System Error:" / "? Access Denied." / ...
//   fail_run(10004, ...)            throws allocation_failure, a run_failure that is also
//                                   a std::bad_alloc (the new-handler throws the same)
//   fail_run_host(ENOSPC, write, 11, "out/si.data")  a host refusal, its errno kept for
//                                   the report's text, the file it is about (when given)
//                                   for the line of context after it (failure_context.h);
//                                   after a stop signal, as fail_run_stopped
//   fail_run_stopped(write, 11)     the stop signal that came, kept for the report
//   stop_if_asked(read, 10)         fail_run_stopped when a stop signal came; else
//                                   nothing. Called where output is handed to the host
//                                   and where input is read from it, never per value.
//   fail_run_with_text("Output file would replace ...", open, 11)  the runtime report
//                                   with the caller's own message (at most
//                                   run_failure::text_capacity bytes of it are kept)
//   fail_run_with_text("Input file cannot be read: x.cube", open, 10, "x.cube", ENOENT)
//                                   the same, with the file and the host's refusal
//                                   behind it kept for the line of context
// A file name is kept to run_failure::text_capacity bytes too.
// Nothing is written and no unit is touched where a failure is thrown: the report is
// the guard's. A frame between a failure and the guard holds nothing that needs more
// than its destructor, and no destructor closes a unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string_view>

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
}  // namespace code

// Text of a record-layer code (10000 and up); empty when the code has none.
std::string_view message_text(std::int32_t code);

class run_failure {
 public:
  enum class kind {
    coded,    // a code: 10000 and up the record layer's, below a host code with a fixed text
    host,     // a host refusal: host_error() is its errno
    stopped,  // a stop signal: host_error() is the signal's number
    text,     // the caller's own message
  };
  static constexpr std::size_t text_capacity = 480;

  run_failure(kind k, std::int32_t code, int host_error, statement_keyword statement, std::int32_t unit,
              std::string_view text = {}, std::string_view file = {});

  kind what_failed() const { return kind_; }
  std::int32_t code() const { return code_; }
  // The errno of a host refusal (kind host, or kind text when the caller gave one); the
  // signal's number for kind stopped; else 0.
  int host_error() const { return host_error_; }
  statement_keyword statement() const { return statement_; }
  std::int32_t unit() const { return unit_; }
  std::string_view text() const { return {text_, text_size_}; }
  // The file the failure is about, when the thrower named one; else empty.
  std::string_view file() const { return {file_, file_size_}; }

 private:
  kind kind_;
  std::int32_t code_;
  int host_error_;
  statement_keyword statement_;
  std::int32_t unit_;
  // In place: a failure must be thrown also when memory is what failed.
  char text_[text_capacity];
  std::size_t text_size_ = 0;
  char file_[text_capacity];
  std::size_t file_size_ = 0;
};

// Memory refused, by the host or to a C++ allocation: code 10004.
class allocation_failure : public std::bad_alloc, public run_failure {
 public:
  explicit allocation_failure(statement_keyword statement = statement_keyword::none, std::int32_t unit = 0)
      : run_failure(kind::coded, code::buffer_allocation_failed, 0, statement, unit) {}
  const char* what() const noexcept override { return "Buffer allocation failed"; }
};

[[noreturn]] void fail_run(std::int32_t code, statement_keyword statement = statement_keyword::none,
                           std::int32_t unit = 0);
[[noreturn]] void fail_run_host(int error, statement_keyword statement, std::int32_t unit,
                                std::string_view file = {});
[[noreturn]] void fail_run_stopped(statement_keyword statement, std::int32_t unit);
void stop_if_asked(statement_keyword statement, std::int32_t unit);
[[noreturn]] void fail_run_with_text(std::string_view message, statement_keyword statement, std::int32_t unit,
                                     std::string_view file = {}, int host_error = 0);

}  // namespace record_io
