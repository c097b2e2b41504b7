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
# Then the XSF and the CHGCAR compressed by each compressor's own tool: for each, the
# tool decompressing the file alone to /dev/null (igzip -dc, zstd -dc, xz -dc, bzip2 -dc)
# and `rhogridmapper convert` on the compressed file, the grid file checked against the
# plain file's; the ratio is convert's wall time over the larger of the plain file's
# conversion and the decompressor alone (target <= 1.15 for gzip and zstd at M = 300).
#
# Only the compressed cases, for one size:
#   BENCH_CONVERT_ONLY=compressed bash bench/run_convert_bench.sh build/bench
#
# Environment (all optional):
#   BENCH_CONVERT_SIZES   M, points a direction (default "300"; "" skips this benchmark)
#   BENCH_CONVERT_LAYOUT  value layout of the XSF and cube (default e6; the CHGCAR has 5 a
#                         line in the same form)
#   BENCH_RUNS            runs of each (default 3); the fastest is reported
#   BENCH_CONVERT_COMPRESSED  compressors of the compressed cases (default "gzip zstd xz
#                         bzip2"; "" skips them)
#   BENCH_CONVERT_ONLY    compressed: the cube and the plain table are left out (the plain
#                         XSF and CHGCAR are still converted, for the ratio)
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
compressors=${BENCH_CONVERT_COMPRESSED-gzip zstd xz bzip2}
only=${BENCH_CONVERT_ONLY:-}
tmp_root=${BENCH_TMPDIR:-${TMPDIR:-/tmp}}
[ -n "$sizes" ] || exit 0
for t in "$program" "$gen" "$meter"; do
  [ -x "$t" ] || { echo "run_convert_bench: $t is missing; build with -DRGM_BUILD_BENCH=ON" >&2; exit 1; }
done

dir=$(mktemp -d "${tmp_root}/rgm-convert-bench.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
trap 'exit 130' INT TERM
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }

# The fastest of `runs` runs of a command under the meter, as the meter's line; empty
# when a run failed (its standard error in $dir/err). The fastest run's phase times are
# left in $dir/phases (best_run runs in a subshell of its caller).
best_run() {
  local best="" line i
  for ((i = 0; i < runs; i++)); do
    cat "${@: -1}" >/dev/null 2>&1
    rm -f "$dir"/*.data "$dir"/*.in
    line=$("$meter" -C "$dir" -o "$dir/out" -e "$dir/err" -- "$@")
    [ "$(field status "$line")" = 0 ] || return 1
    if [ -z "$best" ] || awk -v a="$(field wall "$line")" -v b="$(field wall "$best")" 'BEGIN { exit !(a < b) }'; then
      best=$line
      awk '$1 == "phase" { printf "%s%s=%.3f", sep, $2, $3; sep = " " }' "$dir/err" >"$dir/phases"
    fi
  done
  echo "$best"
}
cpu_of() { awk -v u="$(field user "$1")" -v s="$(field sys "$1")" 'BEGIN { print u + s }'; }
rss_mib() { awk -v r="$(field maxrss_kb "$1")" 'BEGIN { printf "%.1f", r / 1024 }'; }

echo
echo "== rhogridmapper convert: one density as XSF, cube and CHGCAR ($(nproc) cores," \
  "RHOGRIDMAPPER_THREADS=${RHOGRIDMAPPER_THREADS:-unset}; $(uptime | sed 's/.*load/load/'))"
[ "$only" = compressed ] ||
  printf '%-7s %5s %9s %8s %8s %8s %9s %8s  %s\n' format M "text MB" "wall s" "cpu s" "MB/s" "RSS-array" "t/t_xsf" phases
declare -A pack=([gzip]="gzip -6 -n -c" [zstd]="zstd -q -3 -c" [xz]="xz -6 -T2 -c" [bzip2]="bzip2 -9 -c")
declare -A unpack=([gzip]="igzip -d -c" [zstd]="zstd -q -d -c" [xz]="xz -d -c" [bzip2]="bzip2 -d -c")
declare -A suffix=([gzip]=gz [zstd]=zst [xz]=xz [bzip2]=bz2)
for m in $sizes; do
  n=$((m + 1))
  lines=$("$gen" "$n" "$layout" "$dir" xsf_bench xsf && "$gen" "$n" "$layout" "$dir" cube_bench cube &&
          "$gen" "$n" "e5${layout:2}" "$dir" chgcar_bench chgcar) || { echo "run_convert_bench: generating M=$m failed" >&2; continue; }
  array_mib=$(awk -v m="$m" 'BEGIN { print 8 * m * m * m / 1048576 }')
  t_xsf=""
  declare -A plain_wall=() plain_cpu=()
  formats="xsf cube chgcar"
  [ "$only" = compressed ] && formats="xsf chgcar"
  for format in $formats; do
    case $format in
      xsf) file=xsf_bench.xsf ;; cube) file=cube_bench.cube ;; chgcar) file=chgcar_bench.CHGCAR ;;
    esac
    if ! best=$(RHOGRIDMAPPER_PHASE_TIMES=1 best_run "$program" convert "$file"); then
      echo "run_convert_bench: $format M=$m failed: $(head -n 3 "$dir/err")" >&2
      continue
    fi
    wall=$(field wall "$best")
    phases=$(cat "$dir/phases" 2>/dev/null)
    plain_wall[$format]=$wall
    plain_cpu[$format]=$(cpu_of "$best")
    cp "$dir/${file%.*}.data" "$dir/$format.plain" 2>/dev/null || cp "$dir/$file.data" "$dir/$format.plain" 2>/dev/null
    [ "$format" = xsf ] && t_xsf=$wall
    [ "$only" = compressed ] && continue
    bytes=$(stat -c %s "$dir/$file")
    awk -v f="$format" -v m="$m" -v b="$bytes" -v w="$wall" -v c="$(cpu_of "$best")" \
        -v r="$(field maxrss_kb "$best")" -v a="$array_mib" -v tx="$t_xsf" -v p="$phases" 'BEGIN {
      printf "%-7s %5d %9.1f %8.3f %8.3f %8.1f %9.1f %8s  %s\n", f, m, b / 1e6, w, c, b / 1e6 / w,
        r / 1024 - a, (tx > 0 ? sprintf("%.3f", w / tx) : "-"), p }'
  done
  rm -f "$dir"/cube_bench*
  if [ -n "$compressors" ]; then
    echo
    echo "compressed inputs, M=$m (plain conversion, wall/cpu s: xsf ${plain_wall[xsf]:-?}/${plain_cpu[xsf]:-?}," \
      "chgcar ${plain_wall[chgcar]:-?}/${plain_cpu[chgcar]:-?})"
    printf '%-7s %-6s %9s  %-20s %8s %8s %9s  %s\n' format packer "packed MB" run "wall s" "cpu s" "RSS-array" note
    for format in xsf chgcar; do
      [ -n "${plain_wall[$format]:-}" ] || continue
      case $format in xsf) file=xsf_bench.xsf ;; chgcar) file=chgcar_bench.CHGCAR ;; esac
      for c in $compressors; do
        [ -n "${pack[$c]+x}" ] || { echo "run_convert_bench: unknown compressor '$c'" >&2; continue; }
        command -v "${unpack[$c]%% *}" >/dev/null || { echo "run_convert_bench: ${unpack[$c]%% *} missing, $c left out" >&2; continue; }
        packed=packed.${suffix[$c]}
        # shellcheck disable=SC2086
        ${pack[$c]} <"$dir/$file" >"$dir/$packed" || continue
        mb=$(awk -v b="$(stat -c %s "$dir/$packed")" 'BEGIN { printf "%.1f", b / 1e6 }')
        # shellcheck disable=SC2086
        tool=$(best_run ${unpack[$c]} "$dir/$packed") || { echo "run_convert_bench: ${unpack[$c]} failed" >&2; continue; }
        printf '%-7s %-6s %9s  %-20s %8.3f %8.3f %9s\n' "$format" "$c" "$mb" "${unpack[$c]}" "$(field wall "$tool")" \
          "$(cpu_of "$tool")" "-"
        if ! conv=$(best_run "$program" convert "$packed"); then
          echo "run_convert_bench: convert $format.$c failed: $(head -n 3 "$dir/err")" >&2
          continue
        fi
        if cmp -s "$dir/packed.data" "$dir/$format.plain"; then note="grid as the plain file's"; else note="GRID DIFFERS"; fi
        note="$note; t/max(plain, tool) $(awk -v a="$(field wall "$conv")" -v p="${plain_wall[$format]}" \
          -v t="$(field wall "$tool")" 'BEGIN { m = p > t ? p : t; printf "%.3f", a / m }')"
        printf '%-7s %-6s %9s  %-20s %8.3f %8.3f %9.1f  %s\n' "$format" "$c" "$mb" "convert" "$(field wall "$conv")" \
          "$(cpu_of "$conv")" "$(awk -v r="$(rss_mib "$conv")" -v a="$array_mib" 'BEGIN { print r - a }')" "$note"
        rm -f "$dir/$packed"
      done
    done
  fi
  rm -f "$dir"/*
done
echo "RSS-array: peak resident set less the density array (8 bytes x M^3), MiB (target <= 48 for"
echo "compressed inputs at M = 300);"
echo "t/t_xsf: wall time over the XSF file's (target <= 1.1 for the cube and the CHGCAR at M = 300)."
