// Unformatted sequential records: a 32-bit little-endian length field, the payload,
// the length field again (units.h has the byte form).
#include <array>
#include <cstring>
#include <limits>

#include "record_io/output_window.h"
#include "record_io/unit_connection.h"
#include "record_io/record_buffer.h"

namespace record_io {

namespace {

// Both fields of a record go through here, so the leading and the trailing field always hold the
// same four little-endian bytes.
void put_length_field(output_window& out, std::uint32_t length) {
  out.put(length_field(length).data(), length_field_bytes);
}

// Refuses any payload above 2147483647 bytes with record_too_long for WRITE, before any of its
// bytes reach the unit; 2147483647 itself passes and is returned unchanged as a uint32.
std::uint32_t framed_length(std::uint64_t payload_bytes, std::int32_t unit) {
  if (payload_bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    fail_run(code::record_too_long, statement_keyword::write, unit);
  }
  return static_cast<std::uint32_t>(payload_bytes);
}

// The payload of a record of these items, little-endian, appended to `bytes`.
template <typename byte_sink>
void append_payload(byte_sink& bytes, std::initializer_list<unformatted_item> items) {
  // Appends the low `count` bytes of `bits`, lowest first, so the integer 47 becomes 2F 00 00 00.
  auto put_le = [&](std::uint64_t bits, int count) {
    for (int b = 0; b < count; ++b) bytes.push_back(static_cast<char>((bits >> (8 * b)) & 0xFF));
  };
  for (const unformatted_item& item : items) {
    switch (item.kind) {
      case unformatted_item::integer:
        // Going through uint32 keeps a negative value's two's-complement bytes, so -1 is written
        // as FF FF FF FF.
        put_le(static_cast<std::uint32_t>(item.i), 4);
        break;
      case unformatted_item::real: {
        std::uint64_t bits;
        // memcpy takes the double's bit pattern without an aliasing cast, and its eight bytes then
        // go out little-endian like an integer.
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
}

}  // namespace

// The leading length field needs the payload's size, so the payload is first built whole in the
// statement's record buffer; then field, payload and field go to the unit's output window, and
// end_record marks the record complete.
void write_unformatted_record(std::int32_t unit, std::initializer_list<unformatted_item> items) {
  output_window& out = writable_unit(unit, unit_form::unformatted).out;
  record_buffer& record = statement_record();
  record.begin_statement(statement_keyword::write, unit);
  append_payload(record, items);
  // The size is checked before any byte of this record reaches the window, so a record that is too
  // long leaves the file as it was.
  std::uint32_t length = framed_length(record.size(), unit);
  put_length_field(out, length);
  out.put(record.data(), record.size());
  put_length_field(out, length);
  out.end_record();
}

// Reserves four zero bytes for the leading field, appends the payload, overwrites the reserved
// bytes with its length and appends the same field after it; {47, 59, 71} adds 12 payload bytes,
// so both fields are 0C000000.
void append_unformatted_record(std::string& bytes, std::initializer_list<unformatted_item> items) {
  const std::size_t field = bytes.size();
  bytes.append(length_field_bytes, '\0');
  append_payload(bytes, items);
  // The count starts after the reserved field, so bytes already in the string before the call do
  // not count toward this record's length.
  const std::array<char, length_field_bytes> length = length_field(bytes.size() - field - length_field_bytes);
  bytes.replace(field, length_field_bytes, length.data(), length_field_bytes);
  bytes.append(length.data(), length_field_bytes);
}

// Only the low 32 bits are kept: 12 gives 0C 00 00 00, and 4294967308 would give the same bytes.
std::array<char, length_field_bytes> length_field(std::uint64_t payload_bytes) {
  const auto length = static_cast<std::uint32_t>(payload_bytes);
  return {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
          static_cast<char>((length >> 16) & 0xFF), static_cast<char>(length >> 24)};
}

// The payload is never buffered here. The leading field goes out first, then each piece is written
// straight from the caller's memory in order, then the trailing field.
void write_unformatted_record_streamed(std::int32_t unit, std::uint64_t payload_bytes,
                                       const payload_source& next_piece) {
  output_window& out = writable_unit(unit, unit_form::unformatted).out;
  std::uint32_t length = framed_length(payload_bytes, unit);
  put_length_field(out, length);
  // The flush puts the leading field into the file before the directly written pieces follow it.
  out.flush_or_fail(statement_keyword::write);
  std::uint64_t remaining = payload_bytes;
  while (remaining > 0) {
    const std::span<const char> piece = next_piece();
    // An empty piece would never bring `remaining` down, and a piece past `remaining` would
    // overrun the framed length; both are treated as programming errors.
    if (piece.empty() || piece.size() > remaining) programming_error("payload piece of a wrong size", unit);
    out.write_direct(piece);
    remaining -= piece.size();
  }
  put_length_field(out, length);
  out.end_record();
}

}  // namespace record_io
