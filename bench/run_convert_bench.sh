#!/usr/bin/env bash
# Times `rhogridmapper convert` on one density written as an XSF file, a Gaussian cube and
# a VASP CHGCAR of the same grid (bench/xsf_gen), as whole processes with bench/run_meter.
#
#   bash bench/run_convert_bench.sh [BUILD_DIR]      (run_bench.sh runs it at its end)
#
# The grid has M points a direction in all three files (the XSF M+1, its last plane
# repeating the first); the value texts are alike. For each format it prints the wall
# time, CPU, text MB/s, peak RSS over the density array, and the wall time over the XSF
# file's, with the phase split (read, sum, write).
#
# Environment (all optional):
#   BENCH_CONVERT_SIZES   M, points a direction (default "300"; "" skips this benchmark)
#   BENCH_CONVERT_LAYOUT  value layout of the XSF and cube (default e6; the CHGCAR has 5 a
#                         line in the same form)
#   BENCH_RUNS            runs of each (default 3); the fastest is reported
#   BENCH_TMPDIR          where the files go (default ${TMPDIR:-/tmp}); deleted when done
set -uo pipefail

build=${1:-build/bench}
build=$(cd "$build" 2>/dev/null && pwd) || { echo "run_convert_bench: no build directory ${1:-build/bench}" >&2; exit 1; }
program=$build/rhogridmapper
gen=$build/bench/xsf_gen
meter=$build/bench/run_meter
sizes=${BENCH_CONVERT_SIZES-300}
layout=${BENCH_CONVERT_LAYOUT:-e6}
runs=${BENCH_RUNS:-3}
tmp_root=${BENCH_TMPDIR:-${TMPDIR:-/tmp}}
[ -n "$sizes" ] || exit 0
for t in "$program" "$gen" "$meter"; do
  [ -x "$t" ] || { echo "run_convert_bench: $t is missing; build with -DRGM_BUILD_BENCH=ON" >&2; exit 1; }
done

dir=$(mktemp -d "${tmp_root}/rgm-convert-bench.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
trap 'exit 130' INT TERM
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }

echo
echo "== rhogridmapper convert: one density as XSF, cube and CHGCAR ($(nproc) cores," \
  "RHOGRIDMAPPER_THREADS=${RHOGRIDMAPPER_THREADS:-unset})"
printf '%-7s %5s %9s %8s %8s %8s %9s %8s  %s\n' format M "text MB" "wall s" "cpu s" "MB/s" "RSS-array" "t/t_xsf" phases
for m in $sizes; do
  n=$((m + 1))
  lines=$("$gen" "$n" "$layout" "$dir" xsf_bench xsf && "$gen" "$n" "$layout" "$dir" cube_bench cube &&
          "$gen" "$n" "e5${layout:2}" "$dir" chgcar_bench chgcar) || { echo "run_convert_bench: generating M=$m failed" >&2; continue; }
  array_mib=$(awk -v m="$m" 'BEGIN { print 8 * m * m * m / 1048576 }')
  t_xsf=""
  for format in xsf cube chgcar; do
    case $format in
      xsf) file=xsf_bench.xsf ;; cube) file=cube_bench.cube ;; chgcar) file=chgcar_bench.CHGCAR ;;
    esac
    best=""
    for ((i = 0; i < runs; i++)); do
      cat "$dir/$file" >/dev/null
      rm -f "$dir"/*.data "$dir"/*.in
      line=$(RHOGRIDMAPPER_PHASE_TIMES=1 "$meter" -C "$dir" -o "$dir/out" -e "$dir/err" -- "$program" convert "$file")
      if [ "$(field status "$line")" != 0 ]; then
        echo "run_convert_bench: $format M=$m failed: $(head -n 3 "$dir/err")" >&2
        continue 2
      fi
      if [ -z "$best" ] || awk -v a="$(field wall "$line")" -v b="$(field wall "$best")" 'BEGIN { exit !(a < b) }'; then
        best=$line
        phases=$(awk '$1 == "phase" { printf "%s%s=%.3f", sep, $2, $3; sep = " " }' "$dir/err")
      fi
    done
    wall=$(field wall "$best")
    [ "$format" = xsf ] && t_xsf=$wall
    bytes=$(stat -c %s "$dir/$file")
    awk -v f="$format" -v m="$m" -v b="$bytes" -v w="$wall" -v u="$(field user "$best")" -v s="$(field sys "$best")" \
        -v r="$(field maxrss_kb "$best")" -v a="$array_mib" -v tx="$t_xsf" -v p="$phases" 'BEGIN {
      printf "%-7s %5d %9.1f %8.3f %8.3f %8.1f %9.1f %8s  %s\n", f, m, b / 1e6, w, u + s, b / 1e6 / w,
        r / 1024 - a, (tx > 0 ? sprintf("%.3f", w / tx) : "-"), p }'
  done
  rm -f "$dir"/*
done
echo "RSS-array: peak resident set less the density array (8 bytes x M^3), MiB;"
echo "t/t_xsf: wall time over the XSF file's (target <= 1.1 for the cube and the CHGCAR at M = 300)."
