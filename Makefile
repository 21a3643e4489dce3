# make test   installs what is missing, builds every preset and runs every test
# make demo   the shipped plug-in in a substitute front end, fed by an emulated receiver
# make bench  prints the benchmarks' figures (release builds)
PRESETS := native win32 win64
# A preset is configured again whenever what configures it changes.
CONFIGURE_INPUTS := CMakePresets.json $(wildcard cmake/*.cmake)

.PHONY: test build deps demo bench clean $(PRESETS) native-release

test: build
	@tools/wine-session.sh tools/run-ctest.sh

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

deps:
	@tools/install-deps.sh

clean:
	rm -rf build
