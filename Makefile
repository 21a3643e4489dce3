# make test   installs what is missing, builds every preset and runs every test
# make demo   runs the plug-in's main job against a simulated receiver
# make bench  prints the benchmarks' figures
PRESETS := native win32 win64

.PHONY: test build deps demo bench clean $(PRESETS)

test: build
	@tools/wine-session.sh tools/run-ctest.sh

build: deps $(PRESETS)

$(PRESETS): deps
	@[ -f build/$@/build.ninja ] || cmake --preset $@ >/dev/null
	@cmake --build --preset $@

demo: native
	@build/native/plugin/ventiq_demo

bench: build
	@tools/wine-session.sh tools/run-benchmarks.sh

deps:
	@tools/install-deps.sh

clean:
	rm -rf build
