# Voltrix: `make run` starts the program, `make test` runs every test, `make bench` prints the figures.
# Each first installs what is missing and builds what it needs: `make run` the program alone, the others (and
# `make build`) the program with every test and benchmark.

BUILD ?= build
JOBS ?= $(shell nproc)
# A compiler cache, when installed, makes rebuilds and fresh clones quick; paths count from the clone's root.
CCACHE := $(shell command -v ccache 2>/dev/null)
export CCACHE_BASEDIR := $(CURDIR)
# With debug information ccache would otherwise hash the build's own folder, so that no other clone ever hits.
export CCACHE_NOHASHDIR := 1

.PHONY: all deps build program run test test-sanitize bench clean install deb package-check docs-shots format

all: build

deps:
	@tools/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLTRIX_WERROR=ON $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE))

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only the program and what it links, so that a fresh clone's first `make run` does not compile the test suite.
program: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target voltrix

run: program
	@tools/run.sh $(BUILD)

# Afterwards the run must have left nothing in /tmp nor in the build's scratch folder (tools/run-tests.sh).
test: build
	@tools/run-tests.sh $(BUILD) --output-on-failure -j $(JOBS)

# The suite again under AddressSanitizer with UndefinedBehaviorSanitizer, and under ThreadSanitizer.
test-sanitize: deps
	@tools/test-sanitize.sh

bench: build
	@tools/bench.sh $(BUILD)

# One-line mutants (a comparison, an operator, a constant or a call slightly off) of the files in the table of
# tools/mutants.py, one at a time on a copy of the tree, each against the tests that cover its file: lists the ones
# no test noticed. MUTANTS_MAX caps the mutations tried per file (picked with a fixed seed; 0 tries all of them,
# some 1,400, about four hours on two cores; the default 8 takes about twenty minutes), MUTANTS_FILES names the
# files (default: the whole table).
MUTANTS_MAX ?= 8
.PHONY: mutants
mutants: deps $(BUILD)/CMakeCache.txt
	@tools/mutants.py --build $(BUILD) --jobs $(JOBS) --max-per-file $(MUTANTS_MAX) $(MUTANTS_FILES)

# An hour of the program headless with the band display on: memory and threads every minute (SOAK_SECONDS sets
# the length).
.PHONY: soak
soak: build
	@tools/soak.sh $(BUILD)

# Into PREFIX or CMAKE_INSTALL_PREFIX (default /usr/local); DESTDIR stages the tree elsewhere.
INSTALL_PREFIX = $(or $(PREFIX),$(CMAKE_INSTALL_PREFIX))
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) $(if $(INSTALL_PREFIX),--prefix "$(INSTALL_PREFIX)")

# The Debian package voltrix_<version>_<arch>.deb in $(BUILD)/deb, built as Debian builds it: dpkg-buildpackage
# with debian/ (the same install rules, with the prefix /usr and Debian's hardened flags) on a clean copy of the
# sources; `make test` checks the package made the same way.
DEB_DIR = $(BUILD)/deb
deb: deps
	@tools/make-deb.sh $(DEB_DIR) $(JOBS)

# The package on a bare Debian: a minimal chroot made with debootstrap from the archive apt uses here, the
# package installed there with apt, the program run on a virtual display with a private sound server, then the
# package removed again; and the source package built, with its tests and its autopkgtest, in build chroots of
# bookworm, trixie and sid (root only; tools/package-check.sh). The base systems and apt's downloads are cached
# between runs in /var/cache/voltrix-package-check.
package-check: deb
	@VTX_PACKAGE_CHECK_JOBS=$(JOBS) tools/package-check.sh $(DEB_DIR) $(BUILD)/package-check

# The README's screenshots, taken by the end-to-end run of the program, copied into docs/.
docs-shots: build
	@tools/docs-shots.sh $(BUILD)

# A dpkg-buildpackage run in the tree itself leaves dh's build folder (obj-<triplet>) and staging files in debian/.
clean:
	rm -rf $(BUILD) build-address build-thread obj-*-linux-gnu* debian/voltrix debian/.debhelper debian/files \
	  debian/*.substvars debian/*.debhelper.log debian/debhelper-build-stamp

# Every C++ file of the tree in the house style (.clang-format).
format:
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

# The command storm on both sound servers for STORM_SECONDS (default ten minutes); the seed and the result of each
# run are in $(BUILD)/storm-SERVER.log, and VTX_STORM_SEED replays one.
STORM_SECONDS ?= 600
.PHONY: storm
storm: build
	@tools/storm.sh $(BUILD) $(STORM_SECONDS)

# `make fuzz`: the profile and message file parsers under libFuzzer with AddressSanitizer and UBSan (clang++),
# FUZZ_SECONDS each, one job at a time. Each fuzzer starts from the committed regression corpus and keeps what it
# learns in $(FUZZ_BUILD)/corpus; an input that breaks a property lands in $(FUZZ_BUILD)/findings, to be fixed and
# then added to tests/fuzz/corpus, which `make test` replays.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz: deps
	@command -v clang++ >/dev/null || { echo "make fuzz needs clang++ with libFuzzer (Debian: apt-get install clang)"; exit 1; }
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLTRIX_WERROR=ON -DVOLTRIX_FUZZ=ON \
	  -DVOLTRIX_TESTS=OFF -DVOLTRIX_BENCH=OFF $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE))
	cmake --build $(FUZZ_BUILD) --target fuzz_profile fuzz_messages -j $(JOBS)
	@for t in profile messages; do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/findings/$$t && \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s" && \
	  $(FUZZ_BUILD)/tests/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=16384 -print_final_stats=1 \
	    -dict=tests/fuzz/$$t.dict -artifact_prefix=$(FUZZ_BUILD)/findings/$$t/ \
	    $(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t || exit 1; \
	done
