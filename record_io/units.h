// Units, files and the byte form of records.
//
// open_unit(unit, name, settings, form, use)
//   settings: the run's (run_settings.h); the unit's statements follow them. A window
//   size of 0 there is a programming error (misuse.h).
//   name: leading and trailing blanks dropped, inner blanks kept; "" -> fails with the
//   code for a bad file name (10014). An existing file is opened at its first byte and not
//   cut; a missing one is created empty. A refused open fails with the host's code.
//   An existing file that may be read but not written is connected read-only: reading
//   works, a WRITE on it fails with 5 "Access Denied.", and it is never cut.
//   An existing FIFO is connected for reading (its writer is awaited at the open), or,
//   with unit_use::output, for writing from the start: the open waits for its reader,
//   and the records stream into it.
// decompress_unit(unit) -> the compression of the file just connected to `unit`, told by
//   its first bytes (compression_kind.h), before any READ on it. Not none: every READ
//   on the unit from then on reads the decompressed text, made on a thread of its own
//   ahead of the statements, and the unit's values are converted on one worker fewer
//   (never less than one); the file is never written. None: the unit reads the file
//   as it is. Damaged data fails the READ that meets it with the runtime report
//   "<file>: compressed data damaged", data that ends inside the stream with
//   "<file>: compressed data cut short"; the close of the unit decompresses what no READ
//   took and fails the same way for CLOSE, so that a check at the end of the stream
//   (CRC, sizes) also covers the text read before it. A format whose library cannot be
//   loaded (gzip's is loaded on the first gzip file) fails here, for READ, with
//   "<file>: gzip needs ISA-L: <what the loader says>".
// unit_workers(unit) -> the cores the unit's values are converted on: the run's count,
//   one fewer once decompress_unit has given the unit's text a thread of its own
//   (2 cores, a .gz file -> 1; 2 cores, a plain file -> 2). Work that goes with the
//   values (moving them into place while the next are read) takes no more cores than
//   this, so that the decompressing thread keeps a core to itself. Unconnected: a
//   programming error.
// unit_spare_helper(unit) -> true when decompress_unit gave a core of the unit's to the
//   decompressing thread (2 cores, a .gz file): the work that goes with the values may
//   then be offered as spare work (host/workers.h), which the decompressor and the
//   reader take up while they wait for each other, instead of a third busy thread.
//   False for a plain file and for a run on one core. Unconnected: a programming error.
// hold_unit_file(unit, name, settings, form) -> true when the file `name` is connected to
//   `unit` as open_unit connects it (a missing one created empty) and held for this run
//   alone now, as its first WRITE would hold it, before anything is written to it: from
//   here on another run's first WRITE on the file fails 32, and this run's WRITEs go on
//   as ever. False, with the unit not connected and nothing created, where open_unit
//   would fail (a bad name, an open the host refuses), where the first WRITE would
//   refuse the file or open it again (one that may not be written, a FIFO), and for
//   anything but a regular file (a device): that OPEN or WRITE meets it later, as ever.
//   Fails as that WRITE does when another run holds the file: 32 for WRITE on the
//   unit, which stays connected until the guard closes it (the file untouched).
// unit_connected(unit) -> true while the unit is connected.
// close_unit(unit)      flushes and closes; the file stays. Unconnected unit: nothing.
// close_all_units()     every connection in the order opened; a refusal fails for CLOSE.
// close_all_units_after_failure()   the same while a failure ends the run (the guard's
//   part, run_end.h): the record under way on each unit is dropped (its completed
//   records stay), complete records still go out after a stop signal, and a refusal
//   is passed over.
//
// Text records
//   read_text_record(unit) -> the next line without its LF; every CR dropped; a TAB
//     becomes blanks up to the next multiple of the unit's tab width (0 keeps
//     the TAB). "ab\tc\n" -> "ab      c". A last line without LF, or no line at
//     all, fails 10013 "Attempt to read past end of file" for READ on the unit.
//     The view stays valid until the next read on the unit.
//   write_text_record(unit, chars) -> chars, CR, LF. The default unit (the console)
//     reaches standard output at once, one write a record.
//
// Unformatted sequential records (little-endian):
//   write_unformatted_record(11, {47, 59, 71}) -> 0C000000 2F000000 3B000000 47000000 0C000000
//   a record without items -> 8 zero bytes. A payload above 2147483647 bytes cannot be
//   framed: fails 10081 for WRITE on the unit before any byte of it is written.
//
// Replacement: an output file that existed holds, after close, exactly the bytes this
// run wrote to it (it is cut at the first write of its buffer).
// A write refused by the host (a full disk) cuts the file back to the end of the last
// complete record, then fails with the host's code for WRITE on the unit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "record_io/decompress/compression_kind.h"
#include "record_io/run_failure.h"
#include "record_io/run_settings.h"

namespace record_io {

enum class unit_form { formatted, unformatted };
// output: the unit is only written (a FIFO is opened for writing); anything else is
// the same for both.
enum class unit_use { any, output };

void open_unit(std::int32_t unit, std::string_view name, const run_settings& settings,
               unit_form form = unit_form::formatted, unit_use use = unit_use::any);
bool hold_unit_file(std::int32_t unit, std::string_view name, const run_settings& settings,
                    unit_form form = unit_form::formatted);
bool unit_connected(std::int32_t unit);
compression decompress_unit(std::int32_t unit);
int unit_workers(std::int32_t unit);
bool unit_spare_helper(std::int32_t unit);
void close_unit(std::int32_t unit);
void close_all_units();
void close_all_units_after_failure();

std::string_view read_text_record(std::int32_t unit);

void write_text_record(std::int32_t unit, std::string_view chars);

struct unformatted_item {
  enum kind_type { integer, real, reals } kind;
  std::int32_t i = 0;
  double d = 0.0;
  std::span<const double> many{};
  unformatted_item(std::int32_t v) : kind(integer), i(v) {}
  unformatted_item(double v) : kind(real), d(v) {}
  unformatted_item(std::span<const double> v) : kind(reals), many(v) {}
};
void write_unformatted_record(std::int32_t unit, std::initializer_list<unformatted_item> items);

// A record whose payload length is known before its first byte: the length field is
// written, then the payload as `next_piece` hands it over, piece after piece, each
// written straight from the caller's memory (a piece stays valid until the next call;
// never empty before payload_bytes are given), then the closing length field. Nothing
// of the payload is held whole in memory. A refused write cuts the file back to the
// end of the record before.
using payload_source = std::function<std::span<const char>()>;
void write_unformatted_record_streamed(std::int32_t unit, std::uint64_t payload_bytes,
                                       const payload_source& next_piece);

// The bytes of unformatted records as a unit writes them, for a file put together
// elsewhere (unit_file_replacement.h):
//   length_field(12) -> 0C 00 00 00 (the low 32 bits, little-endian)
//   append_unformatted_record(bytes, {47, 59, 71}) -> bytes + 0C000000 2F000000 3B000000
//       47000000 0C000000; never fails (the caller keeps a record within the frame)
//   unformatted_record_bytes(12) -> 20, the payload and its two length fields
constexpr std::size_t length_field_bytes = 4;
std::array<char, length_field_bytes> length_field(std::uint64_t payload_bytes);
void append_unformatted_record(std::string& bytes, std::initializer_list<unformatted_item> items);
constexpr std::uint64_t unformatted_record_bytes(std::uint64_t payload_bytes) {
  return payload_bytes + 2 * length_field_bytes;
}

}  // namespace record_io
