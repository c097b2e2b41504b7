// The cores a grid read or a grid record may use. A run stays one batch seen from
// outside: workers only convert and copy, in memory, inside a single statement, and
// the bytes of every output are the same for any number of them.
//
//   run_workers(n, body)  body(0) on the calling thread, body(1) ... body(n-1) on
//                   threads of their own; returns when all have returned. The bodies
//                   must not fail the run or touch units.
#pragma once

#include <functional>

namespace record_io {

void run_workers(int n, const std::function<void(int)>& body);

}  // namespace record_io
