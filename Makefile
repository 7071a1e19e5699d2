# The quick start: `make demo` runs the sample scripts in the bundled host,
# `make test` builds and runs every test. SANITIZE=1 builds and tests with ASan and UBSan.
# `make test-windows` cross-builds for 32-bit and 64-bit Windows and runs the tests under Wine.
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
CMAKE_FLAGS += -DVOR_SANITIZE=ON
else
BUILD_DIR ?= build
endif

MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build test demo bench clean windows-deps test-windows

all: build

deps:
	@scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

demo: build
	@cd $(BUILD_DIR)/bin && ./vorlua $(CURDIR)/examples/demo.lua
	@dir=$$(mktemp -d) && cd $(BUILD_DIR)/bin && ./vorlua $(CURDIR)/examples/scan_demo.lua $$dir; \
	  status=$$?; rm -rf $$dir; exit $$status
	@cd $(BUILD_DIR)/bin && ../tools/bin/with-verdict-service -- ./vorlua $(CURDIR)/examples/cloud_demo.lua

# `make bench` measures against the standard tools; QUICK=1 runs small sizes (CI keeps the
# suite working with it and never judges speed), RUNS=n sets the timed runs per command.
bench: build
	@scripts/deps.sh hyperfine time procps iproute2 python3
	@bench/run $(BUILD_DIR)/bin

windows-deps:
	@scripts/windows-deps.sh

test-windows: windows-deps
	@JOBS=$(JOBS) scripts/windows-test.sh

clean:
	rm -rf build build-sanitize build-win/i686 build-win/x86_64
