# Voltrix: `make run` starts the program, `make test` runs every test, `make bench` prints the figures.
# Each first installs what is missing and builds.

BUILD ?= build
JOBS ?= $(shell nproc)
# A compiler cache, when installed, makes rebuilds and fresh clones quick; paths count from the clone's root.
CCACHE := $(shell command -v ccache 2>/dev/null)
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: all deps build run test test-sanitize bench clean install docs-shots

all: build

deps:
	@tools/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE))

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@tools/run.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The suite again under AddressSanitizer with UndefinedBehaviorSanitizer, and under ThreadSanitizer.
test-sanitize: deps
	@tools/test-sanitize.sh

bench: build
	@tools/bench.sh $(BUILD)

# Into PREFIX or CMAKE_INSTALL_PREFIX (default /usr/local); DESTDIR stages the tree elsewhere.
INSTALL_PREFIX = $(or $(PREFIX),$(CMAKE_INSTALL_PREFIX))
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) $(if $(INSTALL_PREFIX),--prefix "$(INSTALL_PREFIX)")

# The README's screenshots, taken by the end-to-end run of the program, copied into docs/.
docs-shots: build
	@tools/docs-shots.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-address build-thread
