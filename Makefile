# Convenience entry points; everything is CMake underneath.
BUILD ?= build
ASAN_BUILD ?= build-asan
WIN_BUILD ?= build-windows
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# More CMake settings for every build, e.g. CMAKE_ARGS=-DPELSKARI_WERROR=ON.
CMAKE_ARGS ?=

.PHONY: all build browser-deps test sanitize fuzz bench bench-studio demo windows wine-test screenshots clean

all: build

# Debian packages the machine lacks are installed first (tools/install-deps.sh).
build:
	tools/install-deps.sh build test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

# What the studio's page tests need: Debian's chromium and node, and the npm
# packages of tests/browser (pinned by its package-lock.json). Where they
# cannot be had, the page tests say so and are skipped.
browser-deps:
	tools/install-deps.sh --optional browser
	@if [ -f tests/browser/node_modules/playwright-core/package.json ]; then :; \
	elif command -v npm >/dev/null 2>&1; then \
	    (cd tests/browser && npm ci --no-audit --no-fund) || echo "make: npm ci in tests/browser failed; the page tests are skipped"; \
	else echo "make: no npm; the page tests are skipped"; fi

# The headless tests.
test: build browser-deps
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	tools/install-deps.sh build test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPELSKARI_SANITIZE=ON -DPELSKARI_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The fuzz targets (clang, libFuzzer, ASan+UBSan), each run FUZZ_SECONDS from its corpus.
fuzz:
	tools/install-deps.sh fuzz
	cmake -S tests/fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	for b in $(BUILD)/bench/bench_*; do $$b --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; done

# The studio's click-to-picture time and its playback rate at 1920x1080 in
# chromium (needs npm ci in tests/browser).
bench-studio: build
	cd tests/browser && PELSKARI=$(CURDIR)/$(BUILD)/tools/pelskari node latency.mjs 50
	cd tests/browser && PELSKARI=$(CURDIR)/$(BUILD)/tools/pelskari node playback.mjs 6

demo: build
	$(BUILD)/tools/pelskari demo

# PelsKari.auf for 32-bit Windows, with the Windows test host, cross-built with mingw-w64.
windows:
	tools/install-deps.sh windows
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=windows/toolchain-i686-mingw.cmake -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The plug-in under Wine: the DLL's export and imports, the Windows test host,
# and every scenario compared byte for byte with the simulated host.
wine-test: build windows
	BUILD=$(BUILD) WIN_BUILD=$(WIN_BUILD) windows/run-wine-tests.sh

# The README's pictures in docs/: the filter window under Wine and Xvfb, and
# the studio's page in chromium (browser-deps brings the Japanese font both need).
screenshots: windows build browser-deps
	WIN_BUILD=$(WIN_BUILD) windows/screenshots.sh
	cd tests/browser && PELSKARI=$(CURDIR)/$(BUILD)/tools/pelskari node screenshots.mjs $(CURDIR)/docs

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WIN_BUILD) $(FUZZ_BUILD)
