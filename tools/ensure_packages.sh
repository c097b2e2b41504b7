#!/usr/bin/env bash
# Installs the Debian packages a make target needs when this machine lacks them.
#   ensure_packages.sh build   compiler, cmake, GoogleTest, gfortran (tests read the grid file with it),
#                              the decompression libraries (ISA-L, liblzma, libzstd, libbz2)
#   ensure_packages.sh bench   the above plus Google Benchmark and fast_float (benchmark yardstick only)
#                              and the compressors' command-line tools
#   ensure_packages.sh tools   python3 with numpy and matplotlib (tools/rhogrid.py: make run, make install)
#   ensure_packages.sh test    the tools' packages and ase (the tests read rhogrid's XSF export with it),
#                              the compressors' command-line tools (the tests compress their inputs)
#   ensure_packages.sh fuzz    the build set plus clang and its runtime (libFuzzer, sanitizers)
set -euo pipefail
want=(g++ cmake make pkg-config libgtest-dev gfortran python3 libisal-dev liblzma-dev libzstd-dev libbz2-dev)
compressors=(gzip isal zstd xz-utils bzip2)
[ "${1:-build}" = bench ] && want+=(libbenchmark-dev libfast-float-dev "${compressors[@]}")
[ "${1:-build}" = fuzz ] && want+=(clang libclang-rt-dev)
[ "${1:-build}" = tools ] && want=(python3 python3-numpy python3-matplotlib)
[ "${1:-build}" = test ] && want=(python3 python3-numpy python3-matplotlib python3-ase "${compressors[@]}")

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing missing packages: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && sudo="sudo"
if ! { $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
       $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >&2; then
  echo "error: could not install ${missing[*]}; install them with apt-get and run make again" >&2
  exit 1
fi
