#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time and fails on any finding.
#   run_fuzzers.sh BUILD_DIR SECONDS
# Each target starts from its seeds (fuzz/seeds/<name>, read only) and a scratch corpus
# in BUILD_DIR/corpus/<name> that keeps what earlier runs found; crash, leak and
# timeout inputs go to BUILD_DIR/findings/. The executions of each target are printed,
# and how a target split its inputs when it says so (the whole run: readings, widths).
set -uo pipefail
build=${1:?build dir}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for name in number_text list_directed whole_run; do
  corpus="$build/corpus/$name"
  findings="$build/findings"
  mkdir -p "$corpus" "$findings"
  log="$build/fuzz_$name.log"
  echo "fuzz_$name: ${seconds}s"
  # A freed block stays poisoned until 16 MiB more have been freed - many inputs' worth,
  # as one input takes kilobytes; the default 256 MiB keeps every block fresh memory and
  # costs about a third of the list-directed target's time in page faults.
  ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1:quarantine_size_mb=16" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
      -rss_limit_mb=2048 -malloc_limit_mb=1048576 -timeout=25 -max_len=65536 \
      -artifact_prefix="$findings/${name}-" "$corpus" "$here/seeds/$name" >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  found=$(sed -n 's/^stat::new_units_added: *//p' "$log" | tail -1)
  if [ $rc -ne 0 ]; then
    status=1
    echo "fuzz_$name FAILED (exit $rc); the report ($log):" >&2
    grep -v '^#[0-9]' "$log" | tail -60 >&2
  else
    echo "fuzz_$name: ${runs:-?} executions, ${found:-0} new corpus inputs, no findings"
    grep '^==fuzz== .* inputs: ' "$log" | tail -1
  fi
done
exit $status
