# The quick start: `make demo` runs the sample scripts in the bundled host,
# `make test` builds and runs every test. SANITIZE=1 builds and tests with ASan and UBSan.
# `make test-windows` cross-builds for 32-bit and 64-bit Windows and runs the tests under Wine.
# TSAN=1 builds and tests with ThreadSanitizer. `make fuzz` builds the fuzz targets with clang
# and runs each for FUZZ_SECONDS over its seed corpus. STRESS=1 runs only the tests labelled
# stress, those that race the code (a swapper against a clean-up, copiers against each other),
# with ten times their rounds: VOR_STRESS=1 in their environment, which they read.
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

# CXX=clang++ (or clang++-14) builds with clang, in build-clang/ (build-sanitize-clang/ with
# SANITIZE=1); without it the build takes CMake's default compiler.
ifneq ($(filter clang%,$(notdir $(CXX))),)
COMPILER_SUFFIX := -clang
CMAKE_FLAGS += -DCMAKE_CXX_COMPILER=$(CXX) -DCMAKE_C_COMPILER=$(subst clang++,clang,$(CXX))
# Debian's package of that compiler: clang for clang++, clang-14 for clang++-14.
EXTRA_DEPS += $(subst clang++,clang,$(notdir $(CXX)))
endif

ifeq ($(TSAN),1)
BUILD_DIR ?= build-tsan$(COMPILER_SUFFIX)
CMAKE_FLAGS += -DVOR_TSAN=ON
# The tests labelled no-tsan are left out (tests/CMakeLists.txt says why where it labels them).
CTEST_ARGS += -LE no-tsan
export TSAN_OPTIONS ?= halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp
else ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize$(COMPILER_SUFFIX)
CMAKE_FLAGS += -DVOR_SANITIZE=ON
else
BUILD_DIR ?= build$(COMPILER_SUFFIX)
endif

ifeq ($(STRESS),1)
export VOR_STRESS := 1
CTEST_ARGS += -L stress
endif

# `make install` puts one folder, $(PREFIX)/lib/vorbaseapi/, and the link $(PREFIX)/bin/vorlua
# (DESTDIR=... stages it elsewhere); `make package` builds the Debian package of the same
# layout (under /usr) into $(BUILD_DIR)/package/.
PREFIX ?= /usr/local

MAKEFLAGS += --no-print-directory

FUZZ_SECONDS ?= 60
FUZZ_DIR ?= build-fuzz

.PHONY: all deps configure build runtime test demo install package bench clean windows-deps test-windows fuzz

all: build

deps:
	@scripts/deps.sh $(EXTRA_DEPS)

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Only what a user runs (the host, the module, the libraries) and the demo's verdict service.
runtime: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vor_runtime with-verdict-service

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# The fuzz targets and the libraries under them, built with clang in a folder of their own: the
# newest clang-N installed, else plain clang (scripts/find-clang.sh); a machine with none gets
# Debian's clang first.
fuzz: deps
	@scripts/find-clang.sh >/dev/null || scripts/deps.sh clang
	@set -- $$(scripts/find-clang.sh) && echo "fuzz: $$1 and $$2" && \
	  CC=$$1 CXX=$$2 cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVOR_FUZZ=ON -DVOR_BUILD_TESTS=OFF
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target vor_fuzz_targets
	@tests/fuzz/run $(FUZZ_DIR)/bin $(FUZZ_SECONDS)

install: runtime
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: runtime
	@cd $(BUILD_DIR) && cpack -G DEB -B $(CURDIR)/$(BUILD_DIR)/package

demo: runtime
	@cd $(BUILD_DIR)/bin && ./vorlua $(CURDIR)/examples/demo.lua
	@dir=$$(mktemp -d) && cd $(BUILD_DIR)/bin && ./vorlua $(CURDIR)/examples/scan_demo.lua $$dir; \
	  status=$$?; rm -rf $$dir; exit $$status
	@cd $(BUILD_DIR)/bin && ../tools/bin/with-verdict-service -- ./vorlua $(CURDIR)/examples/cloud_demo.lua

# `make bench` measures against the standard tools; QUICK=1 runs small sizes (CI keeps the
# suite working with it and never judges speed), RUNS=n sets the timed runs per command.
bench: build
	@scripts/deps.sh hyperfine time procps iproute2 python3 bfs $(if $(filter 1,$(QUICK)),,linux-source-6.1 xz-utils)
	@bench/run $(BUILD_DIR)/bin

windows-deps:
	@scripts/windows-deps.sh

test-windows: windows-deps
	@JOBS=$(JOBS) scripts/windows-test.sh

clean:
	rm -rf build build-sanitize build-clang build-sanitize-clang build-tsan build-tsan-clang build-fuzz build-win/i686 build-win/x86_64
