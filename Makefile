# Quick start: `make run` converts the example data set, `make test` runs every test.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
RELEASE_DIR := build/release
DEBUG_DIR := build/debug
BENCH_DIR := build/bench
PREFIX ?= /usr/local
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60
# The python3 with numpy and matplotlib (and ase, for the tests) that runs tools/rhogrid.py.
PYTHON ?= /usr/bin/python3
export PYTHON

.PHONY: all build debug run test bench clean deps install program fuzz

all: build

deps:
	@bash tools/ensure_packages.sh build

# Without GoogleTest (no apt-get to install it) CMake builds the program alone and says so.
build: deps
	@$(CMAKE) -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DRGM_PYTHON=$(PYTHON) >/dev/null
	@$(CMAKE) --build $(RELEASE_DIR) -j $(JOBS)

debug: deps
	@$(CMAKE) -S . -B $(DEBUG_DIR) -DCMAKE_BUILD_TYPE=Debug -DRGM_SANITIZE=ON -DRGM_PYTHON=$(PYTHON) >/dev/null
	@$(CMAKE) --build $(DEBUG_DIR) -j $(JOBS)

# The program alone, without the tests.
program:
	@bash tools/ensure_packages.sh program
	@$(CMAKE) -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(CMAKE) --build $(RELEASE_DIR) -j $(JOBS) --target rhogridmapper

# Converts the example and draws its middle plane (examples/si_slice.png).
run: program
	@bash tools/ensure_packages.sh tools
	cd examples && ../$(RELEASE_DIR)/rhogridmapper
	cd examples && $(PYTHON) -B ../tools/rhogrid.py slice si.data --axis c --index 8 --periodic --out si_slice.png

# bin/rhogridmapper, bin/rhogrid and the module rhogrid.py under $(PREFIX); DESTDIR works too.
install: program
	@bash tools/ensure_packages.sh tools
	$(CMAKE) --install $(RELEASE_DIR) --prefix $(PREFIX)

test: build debug
	@bash tools/ensure_packages.sh test
	cd $(RELEASE_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	cd $(DEBUG_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=30

bench:
	@bash tools/ensure_packages.sh bench
	@$(CMAKE) -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DRGM_BUILD_BENCH=ON >/dev/null
	@$(CMAKE) --build $(BENCH_DIR) -j $(JOBS)
	bash bench/run_bench.sh $(BENCH_DIR)

# Every fuzz target for FUZZ_SECONDS each, clang with libFuzzer and the sanitizers.
fuzz:
	@bash tools/ensure_packages.sh fuzz
	@CC=clang CXX=clang++ $(CMAKE) -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRGM_FUZZ=ON >/dev/null
	@$(CMAKE) --build $(FUZZ_DIR) --target fuzzers -j $(JOBS)
	bash fuzz/run_fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf build
