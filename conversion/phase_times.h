// Wall time of the long phases of a data set, for benchmarks: when enabled
// (RHOGRIDMAPPER_PHASE_TIMES=1, program_settings.h) each phase adds a line "phase <name> <seconds>" to
// standard error (LF ended). Without it nothing is measured or printed.
#pragma once

#include <chrono>
#include <string>

#include "record_io/numeric/field_editing.h"
#include "record_io/host/platform.h"

namespace conversion {

class phase_clock {
 public:
  explicit phase_clock(bool enabled) : enabled_(enabled), start_(std::chrono::steady_clock::now()) {}

  // Reports the time since the clock started or last reported, and starts anew.
  void report(const char* name) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    start_ = now;
    char field[12];
    record_io::edit_f(field, seconds, 6);
    std::string line = std::string("phase ") + name + " " + std::string(field, sizeof field) + "\n";
    (void)record_io::platform::write_bytes(record_io::platform::standard_error(), line.data(), line.size());
  }

 private:
  bool enabled_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace conversion
