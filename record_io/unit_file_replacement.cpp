// A unit's file replaced by one completed elsewhere.
#include "record_io/unit_file_replacement.h"

#include <limits>
#include <utility>

#include "record_io/host/process.h"
#include "record_io/unit_connection.h"

namespace record_io {

// Checks the unit and the file's size, then writes the head and both length fields into the
// prepared file and cuts off any excess. Only after every host step has succeeded does it name the
// file over the unit's name and take over its handle.
bool replace_unit_file(std::int32_t unit, platform::mapped_file& file, std::string_view head,
                       std::uint64_t payload_bytes) {
  unit_connection& u = connected_unit(unit);
  if (u.form != unit_form::unformatted) programming_error("a file of records replacing a text unit", unit);
  // For example, a 20-byte head and 16 payload bytes give 20 + 16 + 8 = 44 bytes.
  const std::uint64_t length = head.size() + unformatted_record_bytes(payload_bytes);
  if (file.handle == platform::invalid_handle || file.length < length) {
    programming_error("a replacing file shorter than its records", unit);
  }
  // A unit that has already written something, or a payload too long to frame, is left to the
  // ordinary WRITE, which gives the same file.
  if (!u.out.nothing_written() || payload_bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return false;
  }
  unsigned mode = 0;
  // `mode` receives the permission bits that the file is given when it is named.
  if (!platform::replaceable_by(u.file_name.c_str(), u.handle, file.handle, mode)) return false;
  // The unit holds its file here, as the first WRITE would, so a file held by another run fails
  // before anything is written.
  if (!u.held) hold_for_writing(u);

  const std::uint64_t payload_at = head.size() + length_field_bytes;
  const auto field = length_field(payload_bytes);
  if (platform::hold_exclusive(file.handle) != 0 ||
      platform::write_bytes_at(file.handle, head.data(), head.size(), 0) != 0 ||
      platform::write_bytes_at(file.handle, field.data(), field.size(), head.size()) != 0 ||
      platform::write_bytes_at(file.handle, field.data(), field.size(), payload_at + payload_bytes) != 0 ||
      (file.length > length && platform::cut_file(file.handle, length) != 0)) {
    return false;
  }
  // A stop asked for by now ends the run with the file as the unit would leave it.
  if (platform::stop_signal() != 0) return false;
  if (platform::name_file(file.handle, u.file_name.c_str(), mode) != 0) return false;

  (void)platform::close_file(u.handle);
  // The unit now owns the handle, and the caller's mapped_file no longer refers to it.
  u.handle = std::exchange(file.handle, platform::invalid_handle);
  u.truncate_pending = false;
  u.created_empty = false;
  u.regular_file = true;
  u.out.adopt_written(length);
  return true;
}

}  // namespace record_io
