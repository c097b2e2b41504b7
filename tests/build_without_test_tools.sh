#!/usr/bin/env bash
# The program builds with only a C++ compiler, CMake, pkg-config and the decompression
# libraries: a fresh build directory is configured with GoogleTest not to be found and a
# PATH that holds the compiler's tools and pkg-config and nothing else (no Fortran compiler, no python3, no apt-get or dpkg-query); the
# program target is built and run. The package step, under the same PATH, says what the
# tests would miss instead of installing it.
#   build_without_test_tools.sh SOURCE_DIR BUILD_DIR CMAKE GENERATOR MAKE_PROGRAM CXX
set -euo pipefail
source_dir=$1 build=$2 cmake=$3 generator=$4 make_program=$5 cxx=$6

rm -rf "$build"
mkdir -p "$build/bin"
for tool in as ld ar ranlib make pkg-config; do
  ln -s "$(command -v "$tool")" "$build/bin/$tool"
done
ln -s "$cmake" "$build/bin/cmake"
ln -sf "$make_program" "$build/bin/$(basename "$make_program")"
ln -s "$cxx" "$build/bin/c++"
grep=$(command -v grep) cat=$(command -v cat) bash=$BASH

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
expect_in() {  # expect_in TEXT FILE
  "$grep" -qF -- "$1" "$2" || { "$cat" "$2" >&2; fail "no \"$1\" in $2"; }
}

(
  export PATH=$build/bin CXX=c++ PYTHON=python3
  for tool in gfortran python3 apt-get dpkg-query; do
    ! command -v "$tool" >/dev/null || fail "$tool is within reach"
  done

  "$bash" "$source_dir/tools/ensure_packages.sh" program >"$build/program.out" 2>&1 ||
    { "$cat" "$build/program.out" >&2; fail "the package step refused the program's own tools"; }
  if "$bash" "$source_dir/tools/ensure_packages.sh" test >"$build/test.out" 2>&1; then
    fail "the package step passed for the tests without python3"
  fi
  expect_in "no apt-get here" "$build/test.out"
  expect_in "python3" "$build/test.out"

  "$cmake" -S "$source_dir" -B "$build/program" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make_program" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$build/configure.out" 2>&1 ||
    { "$cat" "$build/configure.out" >&2; fail "configure"; }
  expect_in "GoogleTest not found: building the program without its tests" "$build/configure.out"
  "$cmake" --build "$build/program" --target rhogridmapper -j 2 >"$build/build.out" 2>&1 ||
    { "$cat" "$build/build.out" >&2; fail "build"; }
  "$build/program/rhogridmapper" --version >"$build/version.out" || fail "the program built does not run"
  expect_in "rhogridmapper" "$build/version.out"
)
# The objects are not needed any more; the logs stay for a look.
rm -rf "$build/program"
echo "the program built and ran without GoogleTest, gfortran, python3 and apt-get"
