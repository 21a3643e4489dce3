# make test   installs what is missing, builds every preset and runs every test
# make test-win32  only the 32-bit Windows tests (in the emulated machine where this kernel refuses 32-bit programs)
# make demo   the shipped plug-in in a substitute front end, fed by an emulated receiver
# make bench  prints the benchmarks' figures (release builds)
# make dist   writes dist/Ventiq-<version>-setup.exe and dist/Ventiq-<version>.zip from the release builds
# make fuzz   fuzzes each fuzz target for FUZZ_SECONDS (60) seconds; FUZZ_TARGETS picks some
PRESETS := native win32 win64
# A preset is configured again whenever what configures it changes.
CONFIGURE_INPUTS := CMakePresets.json $(wildcard cmake/*.cmake)

.PHONY: test test-win32 build deps demo bench dist fuzz fuzz-deps clean $(PRESETS) native-release

test: build
	@tools/wine-session.sh tools/run-ctest.sh

# The release setup's lifecycle test needs both Windows presets and the native
# settings writer that make-dist builds.
test-win32: deps win32 win64
	@tools/wine-session.sh tools/run-ctest.sh --win32-only

build: deps $(PRESETS)

$(PRESETS) native-release: %: build/%/.configured
	@cmake --build --preset $@

build/%/.configured: $(CONFIGURE_INPUTS) | deps
	@cmake --preset $* >/dev/null
	@touch $@

demo: deps
	@tools/demo.sh

bench: deps native-release win32 win64
	@tools/wine-session.sh tools/run-benchmarks.sh

dist: deps win32 win64
	@tools/make-dist.sh

deps:
	@tools/install-deps.sh

# The fuzz preset builds with clang, which only this target needs.
FUZZ_SECONDS ?= 60
fuzz-deps:
	@tools/install-deps.sh --fuzz

build/fuzz/.configured: $(CONFIGURE_INPUTS) | fuzz-deps
	@cmake --preset fuzz >/dev/null
	@touch $@

fuzz: fuzz-deps build/fuzz/.configured
	@cmake --build --preset fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_TARGETS="$(FUZZ_TARGETS)" tools/run-fuzzers.sh

clean:
	rm -rf build
