/*
 * Builds the extra line shown after a failure. For a failed READ it says where the unit's file
 * stood, or that the file ended. For any other statement it names the refused file and gives the
 * host's reason. place_line builds the READ line from count_lines, record_bytes and the unit's
 * input window, and file_ended chooses the "ends" wording. A single hint, set for one unit at a
 * time by set_failure_hint, can add a second line.
 */
#include "record_io/failure_context.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "record_io/read_progress.h"
#include "record_io/input_window.h"
#include "record_io/terminal_text.h"

namespace record_io {

namespace {

constexpr std::size_t shown_characters = 60;
// Once the failed value's column passes this, the shown part starts this many bytes before the
// value, behind a "...".
constexpr std::size_t shown_before_value = 20;

// Only one hint exists for the whole process, so setting one for another unit replaces the
// previous one.
struct armed_hint {
  std::int32_t unit = 0;
  failure_hint explain = nullptr;
} hint;

// LFs in the file before `end`; false when the file cannot be read again (a
// compressed file's offsets count bytes of its text, which only the stream has).
bool count_lines(const unit_connection& u, std::uint64_t end, std::uint64_t& lines) {
  char chunk[64 * 1024];
  lines = 0;
  if (u.decompressed) return false;
  for (std::uint64_t at = 0; at < end;) {
    const std::size_t want = end - at < sizeof chunk ? static_cast<std::size_t>(end - at) : sizeof chunk;
    std::size_t got = 0;
    // A short read (got == 0 before `end`) gives up rather than looping, leaving the line
    // uncounted.
    if (platform::read_bytes_at(u.handle, chunk, want, at, got) != 0 || got == 0) return false;
    for (std::size_t i = 0; i < got; ++i) lines += chunk[i] == '\n';
    at += got;
  }
  return true;
}

// The bytes of the record from file offset `at` on, up to its LF: from the file, or from
// the input window when the file cannot be read again.
std::string record_bytes(const unit_connection& u, std::uint64_t at, std::size_t most) {
  const input_view in(u);
  std::string bytes(most, '\0');
  std::size_t got = 0;
  if (u.regular_file) {
    if (platform::read_bytes_at(u.handle, bytes.data(), most, at, got) != 0) got = 0;
  } else if (!in.held().empty()) {
    // The window is used only when `at` lies between held_from and read_up_to. For example,
    // held_from 100 and at 130 copy from the window's 30th byte; otherwise nothing is shown.
    if (at >= in.held_from() && at <= in.read_up_to()) {
      const std::span<const char> from = in.held().subspan(static_cast<std::size_t>(at - in.held_from()));
      got = std::min(most, from.size());
      std::memcpy(bytes.data(), from.data(), got);
    }
  }
  bytes.resize(got);
  const std::size_t lf = bytes.find('\n');
  if (lf != std::string::npos) bytes.resize(lf);
  return bytes;
}

bool file_ended(const unit_connection& u) {
  const input_view in(u);
  std::uint64_t size = 0;
  // A regular file compares the record start with the file size; for anything else the window must
  // have seen the end and consumed everything it read.
  if (u.regular_file && platform::file_size(u.handle, size) == 0) return in.record_start() >= size;
  return in.end_reached() && in.record_start() >= in.read_up_to();
}

// The line naming the place: the file, the line, the column, the record around it.
std::string place_line(const unit_connection& u, bool end) {
  const input_view in(u);
  const std::uint64_t record_start = in.record_start();
  const std::string name = shown_on_terminal(u.file_name);
  // "created empty" applies only at the end, and only with the record starting at offset 0.
  if (end && u.created_empty && record_start == 0) return "  " + name + " did not exist and was created empty\n";
  std::uint64_t lines = 0;
  const bool counted = count_lines(u, record_start, lines);
  if (end) {
    if (!counted) return "  in " + name + ": the file ends\n";
    if (lines == 0) return "  in " + name + ": the file is empty\n";
    return "  in " + name + ": the file ends after line " + std::to_string(lines) + "\n";
  }
  std::string line = "  in " + name;
  if (counted) line += ", line " + std::to_string(lines + 1);
  const std::uint64_t failed_value = in.failed_value();
  // no_value means the failure was not on a value, and a value before the record start is ignored,
  // so no column is given.
  const bool at_value = failed_value != no_value && failed_value >= record_start;
  std::uint64_t from = record_start;
  if (at_value) {
    const std::uint64_t column = failed_value - record_start;
    line += ", column " + std::to_string(column + 1);
    // For example, record_start 1000 and failed_value 1651 give column 651, printed as 652, so the
    // shown part starts at offset 1631.
    if (column > shown_before_value) from = failed_value - shown_before_value;
  }
  // One byte beyond the shown 60 is read so its presence decides the trailing "...".
  const std::string record = record_bytes(u, from, shown_characters + 1);
  // A pipe whose window no longer holds the record gets no ": " part at all.
  if (!record.empty() || counted) {
    line += ": ";
    if (from > record_start) line += "...";
    line += shown_on_terminal(std::string_view(record).substr(0, shown_characters));
    if (record.size() > shown_characters) line += "...";
  }
  return line + "\n";
}

}  // namespace

void set_failure_hint(std::int32_t unit, failure_hint explain) { hint = {unit, explain}; }

std::string failure_context(const run_failure& failure, const run_settings& settings) {
  // The progress line is wiped even when no note follows.
  clear_progress_line();
  if (!(settings.terminal_notes || settings.failure_notes)) return "";
  if (failure.statement() != statement_keyword::read) {
    if (failure.file().empty() || failure.host_error() == 0) return "";
    return "  " + shown_on_terminal(failure.file()) + ": " + platform::reason_text(failure.host_error()) + "\n";
  }
  const std::int32_t unit = failure.unit();
  const unit_connection* found = find_unit(unit);
  if (found == nullptr) return "";
  const unit_connection& u = *found;
  const bool end = file_ended(u);
  std::string lines = place_line(u, end);
  if (hint.explain != nullptr && hint.unit == unit) {
    // The hint gets at most 256 bytes from the record start, or an empty record once the file
    // ended.
    const std::string text = hint.explain(end ? std::string() : record_bytes(u, input_view(u).record_start(), 256), end);
    if (!text.empty()) lines += "  " + text + "\n";
  }
  return lines;
}

}  // namespace record_io
