// A unit's file replaced whole by a file filled beforehand through memory
// (host/mapped_file.h), instead of its records going through the unit.
//
//   replace_unit_file(unit, file, head, payload_bytes) -> true when the file, laid out
//       as `head` (complete unformatted records as units.h frames them), then one record
//       of payload_bytes whose payload already lies in it right after that record's
//       leading length field, has been completed (the head and both length fields
//       written, the file cut to head + 8 + payload_bytes bytes), given the permission
//       bits of the unit's file and put under its name. The unit is then connected to
//       it with every record written (nothing more to write, nothing to cut), and owns
//       its handle (file.handle becomes invalid; the mapping stays the caller's). The
//       file the name led to before is gone once nothing holds it open.
//     false, with nothing written and the name untouched, when the unit's file is not
//       a plain file of this user (replaceable_by, mapped_file.h: a symbolic link, a
//       second link, a FIFO, a device, another owner), when anything was written to the
//       unit, when a stop signal has come, or when the host refuses a step: the records
//       then go through the unit as ever, and the result is the same file.
//   head = the 20 bytes of a record of three int32 (0C000000 <12 bytes> 0C000000),
//     payload_bytes 16, a file of 44 bytes or more whose bytes 24..39 hold the payload
//     -> the name holds 44 bytes: the head, 10000000, the payload, 10000000.
// Fails as the first WRITE on the unit does (output_window.h: a file held by another
// run, 32; a file that may not be written, 5), before anything is written, unless the
// unit holds its file already (units.h: hold_unit_file); a file
// shorter than the layout, or a unit not connected for unformatted records, is a
// programming error (misuse.h). A payload that cannot be framed is left to the WRITE
// on the unit (false), which refuses it.
#pragma once

#include <cstdint>
#include <string_view>

#include "record_io/host/mapped_file.h"

namespace record_io {

bool replace_unit_file(std::int32_t unit, platform::mapped_file& file, std::string_view head,
                       std::uint64_t payload_bytes);

}  // namespace record_io
