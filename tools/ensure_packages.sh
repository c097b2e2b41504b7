#!/usr/bin/env bash
# Makes sure this machine has what a make target needs. Where apt-get exists it installs
# the Debian packages the machine lacks; elsewhere it installs nothing and names what is
# missing (README.md, "Building on a cluster").
#   ensure_packages.sh program  compiler, cmake, make, pkg-config and the decompression libraries
#                               (ISA-L, liblzma, libzstd, libbz2): the program alone (make program,
#                               run, install)
#   ensure_packages.sh build    the above, GoogleTest and gfortran (tests read the grid file with it)
#   ensure_packages.sh bench    the above plus Google Benchmark and fast_float (benchmark yardstick
#                               only) and the compressors' command-line tools
#   ensure_packages.sh tools    python3 with numpy and matplotlib (tools/rhogrid.py: make run, make install)
#   ensure_packages.sh test     the tools' packages, ase (the tests read rhogrid's XSF export with it,
#                               and write XSF files with it from cube files), pip (a test installs
#                               rhogrid with it) and the compressors' command-line tools (the tests
#                               compress their inputs)
#   ensure_packages.sh fuzz     the build set plus clang and its runtime (libFuzzer, sanitizers)
# PYTHON (default /usr/bin/python3, the python3 of the Debian packages) is the python3
# whose modules are looked for where there is no apt-get.
set -euo pipefail
target=${1:-build}
python=${PYTHON:-/usr/bin/python3}
program=(g++ cmake make pkg-config libisal-dev liblzma-dev libzstd-dev libbz2-dev)
compressors=(gzip isal zstd xz-utils bzip2)
case $target in
  program) want=("${program[@]}") ;;
  build) want=("${program[@]}" libgtest-dev gfortran python3) ;;
  bench) want=("${program[@]}" libgtest-dev gfortran python3 python3-matplotlib libbenchmark-dev libfast-float-dev "${compressors[@]}") ;;
  fuzz) want=("${program[@]}" libgtest-dev gfortran python3 clang libclang-rt-dev) ;;
  tools) want=(python3 python3-numpy python3-matplotlib) ;;
  test) want=(python3 python3-numpy python3-matplotlib python3-ase python3-pip "${compressors[@]}") ;;
  *) echo "usage: ensure_packages.sh program|build|bench|fuzz|tools|test" >&2; exit 2 ;;
esac

if command -v apt-get >/dev/null; then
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
  exit 0
fi

# No apt-get: look for each thing itself. A header is looked for where the compiler and
# CMake look by default and in CPATH, CPLUS_INCLUDE_PATH and CMAKE_PREFIX_PATH (a module
# load sets them).
has_header() {
  local dirs=() d p
  IFS=: read -ra dirs <<<"${CPATH:-}:${CPLUS_INCLUDE_PATH:-}"
  local prefix=${CMAKE_PREFIX_PATH:-}
  for p in ${prefix//:/ }; do dirs+=("$p/include"); done
  for d in "${dirs[@]}" /usr/include /usr/local/include; do
    [ -n "$d" ] && [ -f "$d/$1" ] && return 0
  done
  return 1
}
has_module() { command -v "$python" >/dev/null && "$python" -c "import $1" 2>/dev/null; }
# what_is PACKAGE: what the Debian package stands for; present PACKAGE: found here.
what_is() {
  case $1 in
    g++) echo "a C++20 compiler (g++ 12 or clang++ 14 or later; CXX names it)" ;;
    cmake) echo "cmake 3.24 or later" ;;
    make) echo "make" ;;
    pkg-config) echo "pkg-config (CMake finds ISA-L and libzstd with it)" ;;
    libisal-dev) echo "ISA-L's igzip library and headers (gzip inputs)" ;;
    liblzma-dev) echo "liblzma and its headers (xz inputs)" ;;
    libzstd-dev) echo "libzstd and its headers (zstd inputs)" ;;
    libbz2-dev) echo "libbz2 and its headers (bzip2 inputs)" ;;
    gzip | zstd | bzip2) echo "the $1 command (the tests compress their inputs with it)" ;;
    isal) echo "the igzip command (the benchmark's gzip yardstick)" ;;
    xz-utils) echo "the xz command (the tests compress their inputs with it)" ;;
    libgtest-dev) echo "GoogleTest (the tests)" ;;
    gfortran) echo "gfortran (the test of the grid file's Fortran reader)" ;;
    python3) echo "$python (PYTHON names another one)" ;;
    python3-numpy) echo "numpy for $python" ;;
    python3-matplotlib) echo "matplotlib for $python" ;;
    python3-ase) echo "ase for $python (the tests only)" ;;
    python3-pip) echo "pip for $python (the tests only)" ;;
    libbenchmark-dev) echo "Google Benchmark" ;;
    libfast-float-dev) echo "fast_float (the benchmark's yardstick)" ;;
    clang) echo "clang++ with libFuzzer and the sanitizer runtime" ;;
    libclang-rt-dev) echo "the clang runtime (libFuzzer, sanitizers)" ;;
  esac
}
present() {
  case $1 in
    g++) command -v "${CXX:-c++}" >/dev/null || command -v g++ >/dev/null || command -v clang++ >/dev/null ;;
    cmake | make | gfortran | pkg-config | gzip | zstd | bzip2) command -v "$1" >/dev/null ;;
    isal) command -v igzip >/dev/null ;;
    xz-utils) command -v xz >/dev/null ;;
    libisal-dev) has_header isa-l/igzip_lib.h ;;
    liblzma-dev) has_header lzma.h ;;
    libzstd-dev) has_header zstd.h ;;
    libbz2-dev) has_header bzlib.h ;;
    python3) command -v "$python" >/dev/null ;;
    python3-pip) has_module pip ;;
    python3-*) has_module "${1#python3-}" ;;
    libgtest-dev) has_header gtest/gtest.h ;;
    libbenchmark-dev) has_header benchmark/benchmark.h ;;
    libfast-float-dev) has_header fast_float/fast_float.h ;;
    clang) command -v clang++ >/dev/null ;;
    libclang-rt-dev) true ;;  # comes with clang outside Debian
  esac
}

needed=() for_tests=()
for p in "${want[@]}"; do
  present "$p" && continue
  case $target:$p in
    # The program builds without these; the tests are left out (CMake says so).
    build:libgtest-dev | build:gfortran | build:python3) for_tests+=("$(what_is "$p")") ;;
    *) needed+=("$(what_is "$p")") ;;
  esac
done
if [ ${#for_tests[@]} -gt 0 ]; then
  echo "no apt-get here, nothing installed; the program builds, but its tests need:" >&2
  printf '  %s\n' "${for_tests[@]}" >&2
fi
if [ ${#needed[@]} -gt 0 ]; then
  echo "no apt-get here, nothing installed; make $target needs:" >&2
  printf '  %s\n' "${needed[@]}" >&2
  echo "install them with the system's packages or modules (README.md: Building on a cluster) and run make again" >&2
  exit 1
fi
exit 0
