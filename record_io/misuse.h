// Misuse of the record layer by its caller: a programming error, never a data error, and
// the one way every part of the record layer meets one. It is not a failure of the run
// (no report, no cut-back): it writes one line to standard error and ends the process as
// a crash does (SIGABRT), so that a test or a debugger sees where.
//
//   programming_error("unit is not connected", 11)
//     -> stderr "record layer misuse: unit is not connected (unit 11)\n", then SIGABRT
//   programming_error("edit format: '(' expected")
//     -> stderr "record layer misuse: edit format: '(' expected\n", then SIGABRT
// In a constant expression (a format checked at compile time) a call is a compile error.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace record_io {

[[noreturn]] void programming_error(std::string_view what, std::optional<std::int32_t> unit = std::nullopt);

}  // namespace record_io
