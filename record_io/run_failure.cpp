// Failures as values: how each kind is raised.
#include "record_io/run_failure.h"

#include <algorithm>
#include <cstring>

#include "record_io/host/process.h"

namespace record_io {

run_failure::run_failure(kind k, std::int32_t code, int host_error, statement_keyword statement,
                         std::int32_t unit, std::string_view text, std::string_view file)
    : kind_(k), code_(code), host_error_(host_error), statement_(statement), unit_(unit) {
  // Text and file name are copied into the fixed in-object arrays and cut at text_capacity bytes,
  // so no allocation happens here; a 500-byte message keeps its first 480 bytes.
  text_size_ = std::min(text.size(), sizeof text_);
  // The copy is skipped for an empty view, whose data() may be null, since memcpy with a null
  // pointer is undefined even for zero bytes.
  if (text_size_ > 0) std::memcpy(text_, text.data(), text_size_);
  file_size_ = std::min(file.size(), sizeof file_);
  if (file_size_ > 0) std::memcpy(file_, file.data(), file_size_);
}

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

void fail_run(std::int32_t failure, statement_keyword statement, std::int32_t unit) {
  // Code 10004 is thrown as allocation_failure, so a handler for std::bad_alloc also catches it.
  if (failure == code::buffer_allocation_failed) throw allocation_failure(statement, unit);
  throw run_failure(run_failure::kind::coded, failure, 0, statement, unit);
}

void fail_run_host(int error, statement_keyword statement, std::int32_t unit, std::string_view file) {
  // A host refusal that comes after a stop signal is reported as the stop, not as the refusal.
  if (platform::stop_signal() != 0) fail_run_stopped(statement, unit);
  throw run_failure(run_failure::kind::host, 0, error, statement, unit, {}, file);
}

void fail_run_stopped(statement_keyword statement, std::int32_t unit) {
  // For this kind the host_error field carries the signal's number instead of an errno.
  throw run_failure(run_failure::kind::stopped, 0, platform::stop_signal(), statement, unit);
}

void stop_if_asked(statement_keyword statement, std::int32_t unit) {
  if (platform::stop_signal() != 0) fail_run_stopped(statement, unit);
}

void fail_run_with_text(std::string_view message, statement_keyword statement, std::int32_t unit,
                        std::string_view file, int host_error) {
  // Code stays 0: the report takes its text from the caller's message, and the optional errno only
  // feeds the context line.
  throw run_failure(run_failure::kind::text, 0, host_error, statement, unit, message, file);
}

}  // namespace record_io
