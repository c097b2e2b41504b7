// Bytes from files, file names and arguments as a terminal may be given them: nothing
// in them acts on the terminal (moves the cursor, clears the screen, sets its title).
//
//   shown_on_terminal("1.5 x3")            -> "1.5 x3"        printable ASCII as it is
//   shown_on_terminal("a\tb\r")            -> "a\\tb\\r"
//   shown_on_terminal("\x1b[2J")           -> "\\x1B[2J"      any other byte below 0x20,
//   shown_on_terminal("\xC3\xA9")          -> "\\xC3\\xA9"    DEL and every byte above
//                                                             0x7E as \xNN
// The result is plain ASCII, so any cut of the bytes shown never splits a character of
// the terminal's. Never fails (but for memory).
#pragma once

#include <string>
#include <string_view>

namespace record_io {

std::string shown_on_terminal(std::string_view bytes);

}  // namespace record_io
