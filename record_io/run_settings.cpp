/*
 * Keeps one process-wide copy of the run's settings: use_settings overwrites it and settings()
 * returns a reference to that copy.
 */
#include "record_io/run_settings.h"

namespace record_io {

namespace {
run_settings current;
}  // namespace

void use_settings(const run_settings& settings) { current = settings; }
const run_settings& settings() { return current; }

}  // namespace record_io
