# The quick start: `make demo` runs the sample scripts in the bundled host,
# `make test` builds and runs every test. SANITIZE=1 builds and tests with ASan and UBSan.
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
CMAKE_FLAGS += -DVOR_SANITIZE=ON
else
BUILD_DIR ?= build
endif

MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build test demo clean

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
	@cd $(BUILD_DIR)/bin && ../tools/bin/with-verdict-service -- ./vorlua $(CURDIR)/examples/cloud_demo.lua

clean:
	rm -rf build build-sanitize
