// Unformatted sequential records: a 32-bit little-endian length field, the payload,
// the length field again (units.h has the byte form).
#include <cerrno>
#include <cstring>
#include <limits>

#include "record_io/host/process.h"
#include "record_io/output_buffer.h"
#include "record_io/record_buffer.h"

namespace record_io {

namespace {

void put_length_field(unit_connection& u, std::uint32_t length) {
  const char bytes[4] = {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
                         static_cast<char>((length >> 16) & 0xFF), static_cast<char>(length >> 24)};
  put_bytes(u, bytes, 4);
}

std::uint32_t framed_length(std::uint64_t payload_bytes, std::int32_t unit) {
  if (payload_bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    fail_run(code::record_too_long, statement_keyword::write, unit);
  }
  return static_cast<std::uint32_t>(payload_bytes);
}

}  // namespace

void write_unformatted_record(std::int32_t unit, std::initializer_list<unformatted_item> items) {
  unit_connection& u = writable_unit(unit, unit_form::unformatted);
  record_buffer& record = statement_record();
  record.begin_statement(statement_keyword::write, unit);
  auto put_le = [&](std::uint64_t bits, int bytes) {
    for (int b = 0; b < bytes; ++b) record.push_back(static_cast<char>((bits >> (8 * b)) & 0xFF));
  };
  for (const unformatted_item& item : items) {
    switch (item.kind) {
      case unformatted_item::integer:
        put_le(static_cast<std::uint32_t>(item.i), 4);
        break;
      case unformatted_item::real: {
        std::uint64_t bits;
        std::memcpy(&bits, &item.d, 8);
        put_le(bits, 8);
        break;
      }
      case unformatted_item::reals:
        for (double v : item.many) {
          std::uint64_t bits;
          std::memcpy(&bits, &v, 8);
          put_le(bits, 8);
        }
        break;
    }
  }
  std::uint32_t length = framed_length(record.size(), unit);
  put_length_field(u, length);
  put_bytes(u, record.data(), record.size());
  put_length_field(u, length);
  end_record(u);
}

void write_unformatted_record_streamed(std::int32_t unit, std::uint64_t payload_bytes,
                                       const payload_source& next_piece) {
  unit_connection& u = writable_unit(unit, unit_form::unformatted);
  std::uint32_t length = framed_length(payload_bytes, unit);
  put_length_field(u, length);
  flush_or_fail(u, statement_keyword::write);
  std::uint64_t remaining = payload_bytes;
  while (remaining > 0) {
    const std::span<const char> piece = next_piece();
    if (piece.empty() || piece.size() > remaining) programming_error("payload piece of a wrong size", unit);
    int err = platform::stop_signal() != 0 ? EINTR : platform::write_bytes(u.handle, piece.data(), piece.size());
    if (err != 0) {
      drop_unwritten(u, 0);
      fail_run_host(err, statement_keyword::write, unit);
    }
    u.out_position += piece.size();
    remaining -= piece.size();
  }
  put_length_field(u, length);
  end_record(u);
}

}  // namespace record_io
