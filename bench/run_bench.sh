#!/usr/bin/env bash
# Benchmarks the whole conversion against yardsticks on the same generated grid files,
# draws the picture, then runs the micro-benchmarks.
#
#   bash bench/run_bench.sh [BUILD_DIR]        (make bench runs it on build/bench)
#
# For every case (layout, N) it writes an XSF file of N x N x N points with bench/xsf_gen,
# then times as whole processes, with bench/run_meter (wall, user+sys CPU, peak RSS):
#   rhogridmapper      the converter, end to end (control file, atoms, grid, grid file)
#   fast_float_2core   bench/fast_float_reader --threads 2 --write: the grid parsed on two
#                      threads, then the same grid file written streamed, gathered
#                      cache-blocked a band of planes at a time while the band before is written
#   cat                the file read and thrown away: the floor
#   fast_float         bench/fast_float_reader: parse-only reader of the grid on one thread
#   gfortran           bench/gfortran_list_read: one list-directed READ of the grid (-O2)
# in rounds: each round runs every tool once, the first tool of round i being tool i (mod
# the count), so that the tools alternate. It prints one table of the median (and worst)
# run, checks every converter grid file byte for byte against a reference written by the
# fast_float reader, and draws the picture (bench/plot_bench.py, $BUILD_DIR/results/bench.png).
# Then bench/run_convert_bench.sh times the convert command on one density as XSF, cube and
# CHGCAR (BENCH_CONVERT_SIZES), and on the XSF and CHGCAR compressed by each compressor
# (BENCH_CONVERT_COMPRESSED).
#
# Environment (all optional):
#   BENCH_SIZES           points a direction, main layout      (default "10 100 200 300 400")
#   BENCH_LAYOUT          main layout                          (default e6)
#                         e<k> / f<k>: k values a line in 1.234567E-03 / 0.12345678 form,
#                         one blank between values; a trailing b puts two blanks before each
#   BENCH_EXTRA_LAYOUTS   layouts also run at BENCH_EXTRA_SIZE (default "e5b f6"; "" for none)
#   BENCH_EXTRA_SIZE      (default 300)
#   BENCH_RUNS            rounds per case (default 9)
#   BENCH_WARMUP          untimed runs of a tool right before each of its timed runs
#                         (default 0). On a virtual machine whose host takes back freed
#                         memory, a run's time depends on what ran just before it; with
#                         1, every timed run finds the memory its own kind of run leaves
#   BENCH_PICK            median: the run with the median wall time is reported (default);
#                         best: the run with the least wall time
#   BENCH_TIMEOUT         seconds after which a run is killed (default 30 + 2 us per point)
#   BENCH_TOOLS           what to time (default "rhogridmapper fast_float_2core cat fast_float";
#                         gfortran takes some 15 times the converter's time)
#   BENCH_PLOT            0 draws no picture (default 1)
#   BENCH_VERIFY_MAX      largest N whose grid file is compared byte for byte (default 400)
#   BENCH_MICRO           0 skips the micro-benchmarks (default 1)
#   BENCH_MICRO_ARGS      extra arguments for every micro-benchmark
#   BENCH_TMPDIR          where the data sets go (default ${TMPDIR:-/tmp}); each case is
#                         deleted when done, and skipped when the disk lacks room for it
#   BENCH_KEEP            1 keeps the last case's directory and prints its path
#   BENCH_THREADS         converter runs with RHOGRIDMAPPER_THREADS set to each of these
#                         values, one table row each (e.g. "1 2"); unset: one row
#   RHOGRIDMAPPER_THREADS passed to the converter unchanged when BENCH_THREADS is unset
#
# The converter runs with RHOGRIDMAPPER_PHASE_TIMES=1; lines "phase <name> <seconds>" on its
# standard error are shown as a per-phase split. Every run's line is kept in
# $BUILD_DIR/results/runs.txt, each reported one in results.txt. While the converter is incomplete the table
# still comes out: the status column says what went wrong (exit status, missing or wrong
# grid file) and the yardsticks' figures stand on their own.
set -uo pipefail

build=${1:-build/bench}
build=$(cd "$build" 2>/dev/null && pwd) || { echo "run_bench: no build directory ${1:-build/bench}" >&2; exit 1; }
tools_dir=$build/bench
program=$build/rhogridmapper
gen=$tools_dir/xsf_gen
meter=$tools_dir/run_meter
ff=$tools_dir/fast_float_reader
gf=$tools_dir/gfortran_list_read

sizes=${BENCH_SIZES:-10 100 200 300 400}
main_layout=${BENCH_LAYOUT:-e6}
extra_layouts=${BENCH_EXTRA_LAYOUTS-e5b f6}
extra_size=${BENCH_EXTRA_SIZE:-300}
tools=${BENCH_TOOLS:-rhogridmapper fast_float_2core cat fast_float}
verify_max=${BENCH_VERIFY_MAX:-400}
tmp_root=${BENCH_TMPDIR:-${TMPDIR:-/tmp}}

for t in "$gen" "$meter"; do
  [ -x "$t" ] || { echo "run_bench: $t is missing; build with -DRGM_BUILD_BENCH=ON" >&2; exit 1; }
done
declare -A exe=([rhogridmapper]=$program [fast_float_2core]=$ff [cat]=$(command -v cat) [fast_float]=$ff [gfortran]=$gf)
active=()  # tools to time; rhogridmapper@T is the converter with T workers
for t in $tools; do
  if [ -z "${exe[$t]+x}" ]; then
    echo "run_bench: unknown tool '$t' in BENCH_TOOLS" >&2
  elif [ ! -x "${exe[$t]}" ]; then
    echo "run_bench: ${exe[$t]} not built; $t is left out" >&2
  elif [ "$t" = rhogridmapper ] && [ -n "${BENCH_THREADS:-}" ]; then
    for w in $BENCH_THREADS; do active+=("rhogridmapper@$w"); done
  else
    active+=("$t")
  fi
done

# Every run goes to runs.txt, the reported one of each tool and case to results.txt (the
# lines the table and the picture are made from), both under $build/results.
out_dir=$build/results
mkdir -p "$out_dir" || exit 1
results=$out_dir/results.txt runs_log=$out_dir/runs.txt
: >"$results"; : >"$runs_log"
case_dir=""
cleanup() {
  if [ -n "$case_dir" ] && [ -d "$case_dir" ] && [ "${BENCH_KEEP:-0}" != 1 ]; then rm -rf "$case_dir"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Text bytes a value takes in a layout, rounded up (value, blank(s) before it, line end).
bytes_per_value() {
  local width=12 lead=1
  [ "${1:0:1}" = f ] && width=10
  [ "${1: -1}" = b ] && lead=2
  echo $((width + lead + 1))
}

runs_for() { echo "${BENCH_RUNS:-9}"; }

# The reported run among the meter lines in file $1 (median or best wall time), with the
# spread of the wall times, (slowest - fastest) / fastest, appended as spread=<percent>,
# and the slowest run's wall time as worst=<s>.
pick_line() {
  sort -t= -k2,2 -g "$1" | awk -v pick="${BENCH_PICK:-median}" '
    { l[NR] = $0; split($1, kv, "="); w[NR] = kv[2] }
    END {
      i = pick == "best" ? 1 : int((NR + 1) / 2)
      printf "%s spread=%.0f worst=%s\n", l[i], (w[1] > 0 ? 100 * (w[NR] - w[1]) / w[1] : 0), w[NR]
    }'
}

field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }

# One timed run of a tool on the case in $case_dir; appends its meter line to meters.<tool>.
# With a fourth argument (warm) the run is only made, not recorded.
run_once() {
  local tool=$1 i=$2 limit=$3 warm=${4:-} line
  # Every run reads the file from the page cache: read it again in case the kernel let
  # some of it go since the last run.
  cat "$case_dir/bench.xsf" >/dev/null
  case $tool in
    rhogridmapper*)
      rm -f "$case_dir/bench.in" "$case_dir/bench.data"
      local -a settings=(RHOGRIDMAPPER_PHASE_TIMES=1)
      [ "$tool" != rhogridmapper ] && settings+=("RHOGRIDMAPPER_THREADS=${tool#*@}")
      line=$(env "${settings[@]}" "$meter" -t "$limit" -C "$case_dir" -o "$case_dir/out.$tool.$i" -e "$case_dir/err.$tool.$i" -- "$program")
      ;;
    fast_float_2core)
      line=$("$meter" -t "$limit" -o "$case_dir/out.$tool.$i" -e "$case_dir/err.$tool.$i" -- "$ff" "$case_dir/bench.xsf" --threads 2 --write "$case_dir/ff.data")
      rm -f "$case_dir/ff.data"
      ;;
    cat)
      line=$("$meter" -t "$limit" -o /dev/null -e "$case_dir/err.$tool.$i" -- cat "$case_dir/bench.xsf")
      ;;
    *)
      line=$("$meter" -t "$limit" -o "$case_dir/out.$tool.$i" -e "$case_dir/err.$tool.$i" -- "${exe[$tool]}" "$case_dir/bench.xsf")
      ;;
  esac
  [ -n "$warm" ] && return 0
  echo "$line run=$i" >>"$case_dir/meters.$tool"
  if [ "${tool%@*}" = rhogridmapper ]; then
    local phases
    phases=$(awk '$1 == "phase" && NF == 3 && $3 + 0 == $3 { printf "%s%s=%s", sep, $2, $3; sep = "," }' "$case_dir/err.$tool.$i")
    echo "$layout_now $n_now $tool run=$i $line phases=${phases:--}" >>"$runs_log"
    check_grid_file "$tool" "$i" "$line"
  else
    echo "$layout_now $n_now $tool run=$i $line" >>"$runs_log"
  fi
}

# The converter's grid file of run i checked (size, reference) into note.<tool>.<i>.
check_grid_file() {
  local tool=$1 i=$2 line=$3 m=$((n_now - 1)) want note status
  want=$((156 + 8 * m * m * m))
  status=$(field status "$line")
  if [ "$(field timeout "$line")" = 1 ]; then note="killed"
  elif [ "$status" != 0 ]; then note="exit $status"
  elif [ ! -e "$case_dir/bench.data" ]; then note="no grid file"
  elif [ "$(stat -c %s "$case_dir/bench.data")" != "$want" ]; then
    note="grid file $(stat -c %s "$case_dir/bench.data") B, want $want"
  elif [ -e "$case_dir/ref.data" ]; then
    if cmp -s "$case_dir/ref.data" "$case_dir/bench.data"; then note="ok, grid file verified"
    else note="grid file differs from reference"; fi
  else
    note="ok"
  fi
  if [ "$status" = 0 ] && ! grep -q "job done" "$case_dir/out.$tool.$i"; then note="$note, no job done line"; fi
  echo "$note" >"$case_dir/note.$tool.$i"
  rm -f "$case_dir/bench.data"  # its unwritten pages go with it, not into the next timing
}

# The reported run of a tool (median or best wall time) as one result line, with the
# slowest run's wall time as worst=.
summarize_tool() {
  local tool=$1 layout=$2 n=$3 bytes=$4 line i status note="" limit=$5
  line=$(pick_line "$case_dir/meters.$tool")
  i=$(field run "$line")
  status=$(field status "$line")
  local out=$case_dir/out.$tool.$i err=$case_dir/err.$tool.$i
  if [ "${tool%@*}" = rhogridmapper ]; then
    note=$(cat "$case_dir/note.$tool.$i")
    [ "$note" = killed ] && note="killed after ${limit} s"
    local phases
    phases=$(awk '$1 == "phase" && NF == 3 && $3 + 0 == $3 { printf "%s%s=%s", sep, $2, $3; sep = "," }' "$err")
    echo "$layout $n $bytes $tool $line phases=${phases:--} note=${note// /_}" >>"$results"
    if [ "$status" != 0 ] && [ -s "$err" ]; then
      echo "  $tool $layout N=$n, standard error:" >&2
      head -n 5 "$err" | sed 's/^/    /' >&2
    fi
  elif [ "$tool" = cat ]; then
    if [ "$(field timeout "$line")" = 1 ]; then note="killed after ${limit} s"
    elif [ "$status" != 0 ]; then note="exit $status"
    else note="ok"; fi
    echo "$layout $n $bytes $tool $line note=${note// /_}" >>"$results"
  else
    local values sum
    values=$(field values "$(cat "$out")")
    sum=$(field sum "$(cat "$out")")
    if [ "$(field timeout "$line")" = 1 ]; then note="killed after ${limit} s"
    elif [ "$status" != 0 ]; then note="exit $status"
    elif [ "$values" != $((n * n * n)) ]; then note="read ${values:-no} values"
    else note="ok"; fi
    echo "$layout $n $bytes $tool $line sum=${sum:-none} note=${note// /_}" >>"$results"
  fi
}

# Runs every tool r times on the case in $case_dir, in alternating order (run i starts
# with tool i mod the number of tools), so that a slow spell of the machine falls on all
# of them alike; then one result line for each.
time_case() {
  local layout=$1 n=$2 bytes=$3 r=$4 i k t w count=${#active[@]}
  local limit=${BENCH_TIMEOUT:-$((30 + 2 * n * n * n / 1000000))}
  layout_now=$layout n_now=$n
  for t in "${active[@]}"; do : >"$case_dir/meters.$t"; done
  for ((i = 0; i < r; i++)); do
    printf ' %d' $((i + 1)) >&2
    for ((k = 0; k < count; k++)); do
      for ((w = 0; w < ${BENCH_WARMUP:-0}; w++)); do run_once "${active[$(((i + k) % count))]}" "$i" "$limit" warm; done
      run_once "${active[$(((i + k) % count))]}" "$i" "$limit"
    done
  done
  for t in "${active[@]}"; do summarize_tool "$t" "$layout" "$n" "$bytes" "$limit"; done
  rm -f "$case_dir"/out.* "$case_dir"/err.* "$case_dir"/note.* "$case_dir"/meters.*
}

run_case() {
  local layout=$1 n=$2 bpv est need avail bytes r
  bpv=$(bytes_per_value "$layout")
  est=$((bpv * n * n * n + 4096))
  need=$((est + 8 * n * n * n + (n <= verify_max ? 8 * n * n * n : 0) + 64 * 1024 * 1024))
  avail=$(($(df -Pk "$tmp_root" | awk 'NR == 2 { print $4 }') * 1024))
  if [ "$avail" -lt "$need" ]; then
    echo "run_bench: $layout N=$n skipped: needs $((need >> 20)) MiB in $tmp_root, $((avail >> 20)) MiB free" >&2
    return
  fi
  case_dir=$(mktemp -d "${tmp_root}/rgm-bench.XXXXXX") || return
  local gen_out
  if ! gen_out=$("$gen" "$n" "$layout" "$case_dir" bench); then
    echo "run_bench: generating $layout N=$n failed" >&2
    rm -rf "$case_dir"; case_dir=""
    return
  fi
  bytes=$(field bytes "$gen_out")
  if [ "$n" -le "$verify_max" ] && [ -x "$ff" ]; then
    "$ff" "$case_dir/bench.xsf" --grid-file "$case_dir/ref.data" >/dev/null || rm -f "$case_dir/ref.data"
  fi
  # on disk before timing starts, so that no write-back runs during the timed runs
  sync "$case_dir"/* 2>/dev/null || sync
  r=$(runs_for "$n")
  printf '  %-4s N=%-4d %8.1f MB, %d round(s) of %s:' "$layout" "$n" "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" "$r" "${active[*]}" >&2
  time_case "$layout" "$n" "$bytes" "$r"
  echo >&2
  if [ "${BENCH_KEEP:-0}" = 1 ]; then
    echo "  kept $case_dir" >&2
  else
    rm -rf "$case_dir"
  fi
}

echo "== rhogridmapper benchmark: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores," \
  "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "   commit $(git -C "$(dirname "$0")" rev-parse --short HEAD 2>/dev/null || echo unknown)," \
  "RHOGRIDMAPPER_THREADS=${RHOGRIDMAPPER_THREADS:-unset}, data in $tmp_root"
echo "   timing (stderr shows progress):" >&2

cases=()
for n in $sizes; do cases+=("$main_layout $n"); done
for l in $extra_layouts; do
  [ "$l" = "$main_layout" ] && [[ " $sizes " == *" $extra_size "* ]] && continue
  cases+=("$l $extra_size")
done
for c in "${cases[@]}"; do
  # shellcheck disable=SC2086
  run_case $c
done

# ---- the table, the phase split and the targets -----------------------------------------
# Result lines: layout N bytes tool wall= user= sys= maxrss_kb= status= ... spread= note=
awk -v layout="$main_layout" -v pick="${BENCH_PICK:-median}" '
function val(line, key,    i, n, f) {
  n = split(line, f, " ")
  for (i = 1; i <= n; i++) if (index(f[i], key "=") == 1) return substr(f[i], length(key) + 2)
  return ""
}
function converter(tool) { return tool ~ /^rhogridmapper/ }
function pct(a, b) { return b > 0 ? sprintf("%.0f%%", 100 * a / b) : "-" }
{
  key = $1 " " $2; tool = $4
  if (!(key in seen)) { seen[key] = 1; order[++ncase] = key; bytes[key] = $3 }
  if (!((key, tool) in wall)) tools[key, ++ntool[key]] = tool
  wall[key, tool] = val($0, "wall"); spread[key, tool] = val($0, "spread"); worst[key, tool] = val($0, "worst")
  cpu[key, tool] = val($0, "user") + val($0, "sys"); rss[key, tool] = val($0, "maxrss_kb")
  note[key, tool] = val($0, "note"); gsub(/_/, " ", note[key, tool])
  sum[key, tool] = val($0, "sum"); phases[key, tool] = val($0, "phases")
}
END {
  if (ncase == 0) { print "no case was run"; exit }
  printf "\n%-6s %5s %9s  %-16s %8s %8s %5s %8s %8s %9s %8s %9s %7s %7s %7s  %s\n", \
    "layout", "N", "text MB", "tool", "wall s", "worst s", "+-%", "cpu s", "MB/s", "Mvalue/s", "RSS MiB", \
    "RSS/array", "t/t_ff2", "t/t_ff", "t/t_gf", "status"
  for (c = 1; c <= ncase; c++) {
    key = order[c]; split(key, kn, " "); n = kn[2]; points = n * n * n
    mb = bytes[key] / 1e6; array = 8 * points
    tff = ((key, "fast_float") in wall) ? wall[key, "fast_float"] : 0
    tgf = ((key, "gfortran") in wall) ? wall[key, "gfortran"] : 0
    tff2 = ((key, "fast_float_2core") in wall) ? wall[key, "fast_float_2core"] : 0
    for (t = 1; t <= ntool[key]; t++) {
      tool = tools[key, t]; w = wall[key, tool]
      rff = rgf = rff2 = ""
      if (converter(tool)) {
        rff2 = tff2 > 0 ? sprintf("%.2f", w / tff2) : "-"
        rff = tff > 0 ? sprintf("%.2f", w / tff) : "-"
        rgf = tgf > 0 ? sprintf("%.3f", w / tgf) : "-"
      }
      printf "%-6s %5d %9.1f  %-16s %8.4f %8.4f %5d %8.4f %8.1f %9.1f %8.1f %9.2f %7s %7s %7s  %s\n", \
        kn[1], n, mb, tool, w, worst[key, tool], spread[key, tool], cpu[key, tool], (w > 0 ? mb / w : 0), \
        (w > 0 ? points / w / 1e6 : 0), rss[key, tool] / 1024, rss[key, tool] * 1024 / array, \
        rff2, rff, rgf, note[key, tool]
    }
    if (note[key, "fast_float"] == "ok" && note[key, "gfortran"] == "ok" && \
        sum[key, "fast_float"] + 0 != sum[key, "gfortran"] + 0)
      printf "       warning: the yardsticks disagree on the sum of the grid (%s and %s)\n", \
        sum[key, "fast_float"], sum[key, "gfortran"]
  }
  print "\nwall s: " pick " of the runs; worst s: the slowest; +-%: slowest over fastest run; MB/s: text"
  print "bytes of the whole file per wall second; RSS/array: peak resident set over the density array"
  print "(8 bytes x N^3); t/t_ff2, t/t_ff, t/t_gf: converter wall time over the fast_float_2core /"
  print "fast_float / gfortran yardstick'"'"'s (fast_float_2core maps the file: its RSS holds the text too)."

  # per-phase split of the converter, when it reports one
  any = 0
  for (c = 1; c <= ncase; c++)
    for (t = 1; t <= ntool[order[c]]; t++) {
      tool = tools[order[c], t]
      if (converter(tool) && phases[order[c], tool] != "-" && phases[order[c], tool] != "") any = 1
    }
  if (!any) {
    print "\n(no per-phase split: the converter printed no \"phase <name> <seconds>\" lines)"
  } else {
    print "\nPer-phase split of the converter (seconds, share of its wall time):"
    for (c = 1; c <= ncase; c++) {
      key = order[c]; split(key, kn, " ")
      for (t = 1; t <= ntool[key]; t++) {
        tool = tools[key, t]
        if (!converter(tool) || phases[key, tool] == "-" || phases[key, tool] == "") continue
        w = wall[key, tool]; tot = 0
        line = sprintf("%-6s %5d  %-16s", kn[1], kn[2], tool)
        np = split(phases[key, tool], ph, ",")
        for (p = 1; p <= np; p++) {
          split(ph[p], kv, "="); tot += kv[2]
          line = line sprintf("  %s %.4f (%s)", kv[1], kv[2], pct(kv[2], w))
        }
        print line sprintf("  rest %.4f (%s)", w - tot, pct(w - tot, w))
      }
    }
  }

  # targets: 300^3 and 10^3 of the main layout
  big = layout " 300"; small = layout " 10"
  if (!(big in seen) && !(small in seen)) exit
  print "\nTargets (" layout " layout):"
  for (t = 1; t <= ntool[big]; t++) {
    tool = tools[big, t]
    if (!converter(tool)) continue
    if (note[big, tool] !~ /^ok/) {
      print "  300^3 " tool ": not measured, the converter did not complete it (" note[big, tool] ")"
      continue
    }
    if (wall[big, "fast_float_2core"] > 0)
      printf "  300^3 %-16s median / fast_float_2core median  %6.2f     (target <= 0.6)\n", tool, wall[big, tool] / wall[big, "fast_float_2core"]
    printf "  300^3 %-16s worst / median                     %6.2f     (target <= 1.3)\n", tool, worst[big, tool] / wall[big, tool]
    if (wall[big, "gfortran"] > 0)
      printf "  300^3 %-16s gfortran wall / wall               %6.1f\n", tool, wall[big, "gfortran"] / wall[big, tool]
    printf "  300^3 %-16s peak RSS - array                   %6.1f MiB (target <= 16)\n", tool, rss[big, tool] / 1024 - 8 * 300 ^ 3 / 1048576
    # linearity: time a point at every size of the main layout from 100 up, over 300^3'"'"'s
    line = ""
    for (c = 1; c <= ncase; c++) {
      split(order[c], kn, " ")
      if (kn[1] != layout || kn[2] < 100 || !((order[c], tool) in wall)) continue
      line = line sprintf("  %d: %.2f", kn[2], (wall[order[c], tool] / kn[2] ^ 3) / (wall[big, tool] / 300 ^ 3))
    }
    if (line != "") print "  time a point over 300^3'"'"'s (target: 1 within the noise)" line
  }
  for (t = 1; t <= ntool[small]; t++) {
    tool = tools[small, t]
    if (!converter(tool)) continue
    if (note[small, tool] !~ /^ok/)
      print "  10^3  " tool ": not measured, the converter did not complete it (" note[small, tool] ")"
    else
      printf "  10^3  %-16s end to end wall (median)           %6.2f ms  (target < 2)\n", tool, wall[small, tool] * 1000
  }
}' "$results"

# ---- the rounds at 300^3, pair by pair ---------------------------------------------------
# Converter time over the two-core yardstick's in the same round: median and worst ratio.
awk -v layout="$main_layout" '
function val(line, key,    i, n, f) {
  n = split(line, f, " ")
  for (i = 1; i <= n; i++) if (index(f[i], key "=") == 1) return substr(f[i], length(key) + 2)
  return ""
}
$1 == layout && $2 == 300 && ($3 == "rhogridmapper" || $3 == "fast_float_2core") { w[$3, val($0, "run")] = val($0, "wall") }
END {
  n = 0
  for (k in w) {
    split(k, tr, SUBSEP)
    if (tr[1] == "rhogridmapper" && (("fast_float_2core", tr[2]) in w)) r[++n] = w[k] / w["fast_float_2core", tr[2]]
  }
  if (n == 0) exit
  for (i = 2; i <= n; i++) for (j = i; j > 1 && r[j] < r[j - 1]; j--) { t = r[j]; r[j] = r[j - 1]; r[j - 1] = t }
  printf "  300^3 rhogridmapper / fast_float_2core, %d rounds: median %.2f, worst %.2f, best %.2f\n", n, r[int((n + 1) / 2)], r[n], r[1]
}' "$runs_log"

# ---- the picture -------------------------------------------------------------------------
if [ "${BENCH_PLOT:-1}" != 0 ]; then
  "${PYTHON:-/usr/bin/python3}" -B "$(dirname "$0")/plot_bench.py" "$results" "$out_dir/bench.png" \
    --title "$(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), load $(cut -d' ' -f1-3 /proc/loadavg) at the end" \
    && echo "picture: $out_dir/bench.png"
fi

# ---- the convert command on one density in three formats ------------------------------
bash "$(dirname "$0")/run_convert_bench.sh" "$build"


# ---- micro-benchmarks ------------------------------------------------------------------
if [ "${BENCH_MICRO:-1}" != 0 ]; then
  found=0
  for b in "$tools_dir"/*_bench; do
    [ -x "$b" ] || continue
    found=1
    echo
    echo "== $(basename "$b")"
    # shellcheck disable=SC2086
    "$b" ${BENCH_MICRO_ARGS:-} || echo "run_bench: $(basename "$b") failed" >&2
  done
  [ "$found" = 1 ] || echo -e "\n(no micro-benchmarks built yet: bench/*_bench.cpp)"
fi
exit 0
