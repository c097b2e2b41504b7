// The output window of a unit: bytes wait in it for the host, and a refusal never
// leaves half a record on disk.
//
//   put_bytes(u, bytes, n)  appends to the window, handing a full window to the host
//   end_record(u)           marks a record complete; a terminal or an unformatted file
//                           is handed over at every record end
//   flush_output(u, how)    hands the window over -> 0 or the host's errno; the first
//                           hand-over cuts away whatever the file held before. After a
//                           stop signal (process.h) nothing is handed over: EINTR, and
//                           the file is cut back as for a refusal, unless a failure
//                           already ends the run (flushing::after_failure: its
//                           complete records still go out)
//   drop_unwritten(u, n)    after a refusal of which the host took n bytes: cuts the
//                           file back to the end of the last complete record
//   drop_record_under_way(u) a failure ends the run: the record being written is not
//                           handed over, and any part of it already on disk is cut away
//   writable_unit(unit, f)  the connection for a WRITE of form f. At the first WRITE
//                           (hold_for_writing): a FIFO is reopened for writing; a
//                           read-only file fails 5 "Access Denied."; a file is held
//                           for this run alone, and one held by another run fails
//                           32 "The process cannot access the file because it is being
//                           used by another process." - all for WRITE on the unit,
//                           before any byte of the file is replaced
#pragma once

#include <cstddef>
#include <cstdint>

#include "record_io/unit_connection.h"

namespace record_io {

constexpr std::size_t formatted_out_capacity = 64 * 1024;
constexpr std::size_t unformatted_out_capacity = 1024 * 1024;

void drop_unwritten(unit_connection& u, std::size_t written);
void drop_record_under_way(unit_connection& u);
enum class flushing { normal, after_failure };
int flush_output(unit_connection& u, flushing how = flushing::normal);
void flush_or_fail(unit_connection& u, statement_keyword statement);
unit_connection& writable_unit(std::int32_t unit, unit_form form);
void hold_for_writing(unit_connection& u);
void put_bytes(unit_connection& u, const char* bytes, std::size_t count);
void end_record(unit_connection& u);

// The console: the record and its CR LF reach standard output at once.
void write_console(std::string_view chars);

}  // namespace record_io
