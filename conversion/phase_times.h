// Wall time of the long phases of a data set, for benchmarks: when enabled
// (RHOGRIDMAPPER_PHASE_TIMES=1, program_settings.h) each phase adds a line "phase <name> <seconds>" to
// standard error (LF ended). Without it nothing is measured or printed.
#pragma once

#include <string>

#include "record_io/numeric/field_editing.h"
#include "record_io/host/platform.h"
#include "record_io/host/process.h"

namespace conversion {

class phase_clock {
 public:
  explicit phase_clock(bool enabled)
      : enabled_(enabled), start_(enabled ? record_io::platform::monotonic_seconds() : 0.0) {}

  // Reports the time since the clock started or last reported, and starts anew.
  void report(const char* name) {
    if (!enabled_) return;
    const double now = record_io::platform::monotonic_seconds();
    const double seconds = now - start_;
    start_ = now;
    char field[12];
    record_io::edit_f(field, seconds, 6);
    std::string line = std::string("phase ") + name + " " + std::string(field, sizeof field) + "\n";
    (void)record_io::platform::write_bytes(record_io::platform::standard_error(), line.data(), line.size());
  }

 private:
  bool enabled_;
  double start_;
};

}  // namespace conversion
