#include "record_io/read_progress.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "record_io/decompressed_input.h"
#include "record_io/host/platform.h"
#include "record_io/host/process.h"
#include "record_io/run_settings.h"
#include "record_io/terminal_text.h"

namespace record_io {

namespace {

// Width of the progress line now on standard error, 0 when there is none. Standard
// error is one for the whole process, and so is what it shows.
std::size_t shown_width = 0;

void put(const std::string& text) {
  (void)platform::write_bytes(platform::standard_error(), text.data(), text.size());
}

// The last part of the path, its first 40 bytes, as a terminal may show them.
std::string last_part(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return shown_on_terminal(name.substr(0, 40));
}

// Where the statement stands in the file's own bytes: its offset, or for a compressed
// file the compressed bytes read so far.
std::uint64_t file_offset(const unit_connection& u, std::uint64_t offset) {
  return u.decompressed ? u.decompressed->compressed_read() : offset;
}

}  // namespace

read_progress::read_progress(const unit_connection& u, std::uint64_t start)
    : u_(u),
      start_(start),
      enabled_(u.settings.terminal_notes && (u.regular_file || u.compressed_regular_file)) {
  if (enabled_) {
    began_ = platform::monotonic_seconds();
    file_start_ = file_offset(u, start);
  }
  unwinding_ = std::uncaught_exceptions();
}

read_progress::~read_progress() {
  if (enabled_ && std::uncaught_exceptions() == unwinding_) clear_progress_line();
}

void read_progress::show(std::uint64_t offset) {
  const double now = platform::monotonic_seconds();
  if (shown_width > 0 && now - shown_ < 0.2) return;
  shown_ = now;
  if (file_bytes_ == 0 && platform::file_size(u_.handle, file_bytes_) != 0) file_bytes_ = 0;
  const std::uint64_t at = file_offset(u_, offset);
  const double seconds = now - began_;
  const double rate = seconds > 0 && at > file_start_ ? static_cast<double>(at - file_start_) / seconds : 0.0;
  const double left = file_bytes_ > at && rate > 0 ? static_cast<double>(file_bytes_ - at) / rate : 0.0;
  const int percent = file_bytes_ > 0 ? static_cast<int>(static_cast<double>(at) * 100.0 / static_cast<double>(file_bytes_)) : 0;
  char text[96];
  const int n = std::snprintf(text, sizeof text, ": %3d%%  %.0f MB/s  %.0f s left", percent > 100 ? 100 : percent,
                              rate / 1e6, left);
  std::string line = "\r reading " + last_part(u_.file_name);
  line.append(text, n > 0 ? std::min(static_cast<std::size_t>(n), sizeof text - 1) : 0);
  line.resize(std::min<std::size_t>(line.size(), 250));  // a wipe is one piece
  const std::size_t width = line.size() - 1;
  if (width < shown_width) line.append(shown_width - width, ' ');  // over a longer line before
  shown_width = width;
  put(line);
}

// Without memory of its own: it runs before a report, also when memory is what failed.
// One write: "\r", blanks over the line, "\r" (the line is never wider than the piece).
void clear_progress_line() {
  if (shown_width == 0) return;
  char wipe[256];
  const std::size_t n = std::min(shown_width + 2, sizeof wipe);
  std::memset(wipe, ' ', n);
  wipe[0] = wipe[n - 1] = '\r';
  (void)platform::write_bytes(platform::standard_error(), wipe, n);
  shown_width = 0;
}

}  // namespace record_io
