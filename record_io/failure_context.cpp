#include "record_io/failure_context.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "record_io/read_progress.h"
#include "record_io/run_settings.h"
#include "record_io/unit_connection.h"

namespace record_io {

namespace {

constexpr std::size_t shown_characters = 60;

// Bytes as a terminal may show them: printable ASCII as it is, anything else escaped.
std::string shown(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\t') {
      text += "\\t";
    } else if (b == '\r') {
      text += "\\r";
    } else if (b < 0x20 || b > 0x7E) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      text += hex;
    } else {
      text.push_back(c);
    }
  }
  return text;
}

// LFs in the file before `end`; false when the file cannot be read again.
bool count_lines(const unit_connection& u, std::uint64_t end, std::uint64_t& lines) {
  char chunk[64 * 1024];
  lines = 0;
  for (std::uint64_t at = 0; at < end;) {
    const std::size_t want = end - at < sizeof chunk ? static_cast<std::size_t>(end - at) : sizeof chunk;
    std::size_t got = 0;
    if (platform::read_bytes_at(u.handle, chunk, want, at, got) != 0 || got == 0) return false;
    for (std::size_t i = 0; i < got; ++i) lines += chunk[i] == '\n';
    at += got;
  }
  return true;
}

// The first bytes of the record at u.record_start, up to its LF: from the file, or from
// the input window when the file cannot be read again.
std::string record_start_bytes(const unit_connection& u, std::size_t most) {
  std::string bytes(most, '\0');
  std::size_t got = 0;
  if (u.regular_file) {
    if (platform::read_bytes_at(u.handle, bytes.data(), most, u.record_start, got) != 0) got = 0;
  } else if (u.in_data) {
    const std::uint64_t window_start = u.in_position - u.in_fill;
    if (u.record_start >= window_start && u.record_start <= u.in_position) {
      const std::size_t from = static_cast<std::size_t>(u.record_start - window_start);
      got = std::min(most, u.in_fill - from);
      std::memcpy(bytes.data(), u.in_data.get() + from, got);
    }
  }
  bytes.resize(got);
  const std::size_t lf = bytes.find('\n');
  if (lf != std::string::npos) bytes.resize(lf);
  return bytes;
}

bool at_end_of_file(const unit_connection& u) {
  std::uint64_t size = 0;
  if (u.regular_file && platform::file_size(u.handle, size) == 0) return u.record_start >= size;
  return u.in_end && u.record_start >= u.in_position;
}

}  // namespace

std::string failure_context(statement_keyword statement, std::int32_t unit) {
  clear_progress_line();
  if (!(settings().terminal_notes || settings().context_always) || statement != statement_keyword::read) return "";
  const unit_connection* found = find_unit(unit);
  if (found == nullptr) return "";
  const unit_connection& u = *found;
  const std::string name = shown(u.file_name);
  const bool end = at_end_of_file(u);
  if (end && u.created_empty && u.record_start == 0) return "  " + name + " did not exist and was created empty\n";
  std::uint64_t lines = 0;
  const bool counted = count_lines(u, u.record_start, lines);
  if (end) {
    if (!counted) return "  in " + name + ": the file ends\n";
    if (lines == 0) return "  in " + name + ": the file is empty\n";
    return "  in " + name + ": the file ends after line " + std::to_string(lines) + "\n";
  }
  std::string line = "  in " + name;
  if (counted) line += ", line " + std::to_string(lines + 1);
  const std::string record = record_start_bytes(u, shown_characters + 1);
  if (!record.empty() || counted) {
    line += ": " + shown(std::string_view(record).substr(0, shown_characters));
    if (record.size() > shown_characters) line += "...";
  }
  return line + "\n";
}

}  // namespace record_io
