#!/usr/bin/env bash
# Runs every micro-benchmark built in the given build directory.
set -euo pipefail
dir=${1:-build/bench}
for b in "$dir"/bench/*_bench; do
  [ -x "$b" ] && "$b"
done
