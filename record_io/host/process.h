// The process itself: how it starts, what it asks of the host around its files, how it
// learns that it is asked to stop, its clock, and how it ends after a programming error.
//
//   use_ieee_arithmetic()         round to nearest, every floating-point exception
//                                 masked and its flag cleared: 1.0/0.0 -> +INF, no trap
//   guard_standard_descriptors()  each of descriptors 0, 1, 2 that is closed is taken
//                                 by /dev/null opened read-only, so that no file of the
//                                 run is ever given one of them, and a write to a closed
//                                 standard output fails (EBADF) as it is reported
//   catch_stop_signals()          SIGPIPE and SIGXFSZ ignored: a closed pipe or a file
//                                 size limit is a refused write (EPIPE, EFBIG), not a
//                                 silent end. Every other signal another process, the
//                                 terminal or a limit sends whose default would end the
//                                 process (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1,
//                                 SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF) only
//                                 notes that the run is asked to stop (stop_signal); a
//                                 blocking read or write it interrupts returns EINTR.
//                                 One the process was started with ignored (nohup's
//                                 SIGHUP) stays ignored. SIGKILL and SIGSTOP cannot be
//                                 caught
//   stop_signal()                 0, or the number of the first of those signals
//   signal_name(SIGTERM)          -> "SIGTERM"  (each of those likewise; "signal" else)
//   wait_until_readable(h)        true once a read of h will not wait; false when a stop
//                                 signal came, also one that came just before the wait
//                                 (the signals are held from the last look at the flag
//                                 until the wait lets them in, in one step)
//   on_memory_refused(f) -> the handler before
//                                 f() runs when a C++ allocation (operator new) is
//                                 refused; f must not return (it throws)
//   monotonic_seconds()           seconds on a clock that never goes back; differences
//                                 are what count
//   end_abnormally()              ends at once as a crash does (SIGABRT), for a
//                                 programming error
#pragma once

namespace record_io::platform {

void use_ieee_arithmetic();
void guard_standard_descriptors();
void catch_stop_signals();
int stop_signal();
const char* signal_name(int signal);
bool wait_until_readable(int handle);
using memory_handler = void (*)();
memory_handler on_memory_refused(memory_handler handler);
double monotonic_seconds();
[[noreturn]] void end_abnormally();

}  // namespace record_io::platform
