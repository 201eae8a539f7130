# The front door: `make`, `make test`, `make run`; `make install`, `make deb`.
BUILD     ?= build
GENERATOR ?= Ninja
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=
PREFIX    ?= /usr/local
DEB_BUILD ?= build-deb

.PHONY: all build test test-pulse run bench bench-peers bench-collection sanitize tsan fuzz fuzz-seeds clean bootstrap install deb \
        deps-build deps-test deps-bench deps-fuzz deps-deb deps-pulse windows test-windows windows-zip

all: build

# The Debian packages each target needs, installed when run as root
# (scripts/bootstrap names the groups). `make bootstrap` installs them all.
bootstrap:
	@scripts/bootstrap build test bench fuzz deb windows windows-test
deps-build:
	@scripts/bootstrap build
deps-test:
	@scripts/bootstrap build test
deps-bench:
	@scripts/bootstrap build bench
deps-fuzz:
	@scripts/bootstrap build fuzz
deps-deb:
	@scripts/bootstrap build deb
deps-pulse:
	@scripts/bootstrap build pulse

$(BUILD)/build.ninja: | deps-build
	cmake -S . -B $(BUILD) -G $(GENERATOR) $(CMAKE_ARGS)

# Configures $(BUILD) once more (cheap when nothing changed), so that a
# library installed since it was made (GoogleTest, Google Benchmark) is found.
RECONFIGURE = if [ -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) $(CMAKE_ARGS); \
              else cmake -S . -B $(BUILD) -G $(GENERATOR) $(CMAKE_ARGS); fi

build: deps-build $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# A tree configured without GoogleTest has no tests: that is an error here,
# never an empty success.
test: deps-test
	@$(RECONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

# The sound path through a real sound server (a private PulseAudio daemon);
# installs the server when run as root, so it is CI's and never `make test`'s.
test-pulse: deps-pulse $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target kov
	scripts/test-pulse $(BUILD)

run: build
	@if [ -f examples/demo.mod ]; then $(BUILD)/kov examples/demo.mod; else $(BUILD)/kov -h; fi

# kov, its manual page and its documentation under PREFIX (for example
# PREFIX=$$HOME/.local), and the archive rules in PREFIX's etc/kov/KOV.INI
# (/etc/kov for /usr), where the kov built here looks; DESTDIR, when given,
# is put before every path.
install: deps-build $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX="$(PREFIX)"
	cmake --build $(BUILD) -j $(JOBS) --target kov
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, from a release build of its own: $(DEB_BUILD)/kov_*.deb.
# Built for the /usr prefix the package installs to, so that the program
# reads the system-wide KOV.INI from /etc/kov, where the package puts it.
deb: deps-deb
	cmake -S . -B $(DEB_BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF -DKOV_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB

bench: deps-bench
	@$(RECONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

# KOV against the other module players Debian has (apt-get install xmp
# openmpt123; they are references, never dependencies), from a release build
# of its own. Never part of `make test` or CI: the figures depend on the machine.
# BENCH_SONGS="a.mod b.s3m" adds real songs to the builder-made ones.
BENCH_BUILD ?= build-release
bench-peers: deps-build
	cmake -S . -B $(BENCH_BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKOV_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target kov kov-make-bench-songs
	bench/compare_peers $(BENCH_BUILD)

# Eight modules written into a directory with -j1 and with -j2, from the
# same release build: the ratio of the wall times (goal: at most 0.6).
bench-collection: deps-build
	cmake -S . -B $(BENCH_BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKOV_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target kov kov-make-bench-songs
	bench/render_collection $(BENCH_BUILD)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps-test
	cmake -S . -B build-asan -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DKOV_SANITIZE=ON -DKOV_BENCH=OFF $(CMAKE_ARGS)
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# The threaded parts under ThreadSanitizer: the output layer's tests, the main
# loop's, which also run the program itself on the silent device, and the
# mixer's, whose renders share channels between threads.
TSAN_TESTS ?= tests/output/output_tests tests/app/app_tests tests/mixer/mixer_tests
tsan: deps-test
	cmake -S . -B build-tsan -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DKOV_TSAN=ON -DKOV_BENCH=OFF $(CMAKE_ARGS)
	cmake --build build-tsan -j $(JOBS) --target $(notdir $(TSAN_TESTS))
	@for t in $(TSAN_TESTS); do echo "== $$t"; TSAN_OPTIONS="halt_on_error=1 $$TSAN_OPTIONS" build-tsan/$$t || exit 1; done

# Each fuzz program for a bounded time, starting from its committed corpus
# (fuzz/corpus/<program>/); a crash, a sanitizer report, a leak or a time-out
# fails. Inputs found on the way go to build-fuzz/corpus/, never into the
# tree; a finding is kept in build-fuzz/artifacts/ and the log's end is shown.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= fuzz_load fuzz_load_render fuzz_config fuzz_keys_listfile
fuzz: deps-fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G $(GENERATOR) -DKOV_FUZZ=ON -DBUILD_TESTING=OFF -DKOV_BENCH=OFF $(CMAKE_ARGS)
	cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t build-fuzz/artifacts/$$t build-fuzz/logs; \
	  echo "== $$t for $(FUZZ_SECONDS) s"; \
	  if ! build-fuzz/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=30 -print_final_stats=1 \
	         -artifact_prefix=build-fuzz/artifacts/$$t/ build-fuzz/corpus/$$t fuzz/corpus/$$t \
	         >build-fuzz/logs/$$t.log 2>&1; then \
	    tail -n 60 build-fuzz/logs/$$t.log; echo "fuzz: $$t found a fault (build-fuzz/artifacts/$$t/)"; exit 1; \
	  fi; \
	  grep -E 'DONE +cov:|^stat::(number_of_executed_units|peak_rss_mb)' build-fuzz/logs/$$t.log || true; \
	done

# Writes the module seeds from the builders into the two module corpora.
fuzz-seeds: build
	$(BUILD)/tools/make_seeds/kov-make-seeds fuzz/corpus/fuzz_load
	$(BUILD)/tools/make_seeds/kov-make-seeds fuzz/corpus/fuzz_load_render

# The Windows program, cross-built with MinGW-w64: a static $(WIN_BUILD)/kov.exe
# that needs no DLL beyond the system's own, and the tools. The test suite is
# built into the same tree by `make test-windows` and run under Wine, in a
# Wine prefix of its own inside the build tree.
WIN_BUILD ?= build-win
WIN_JOBS  ?= 2
WIN_TOOLCHAIN = cmake/mingw-w64-x86_64.cmake
WINE_ENV = WINEPREFIX="$(CURDIR)/$(WIN_BUILD)/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
           WINEARCH=win64
$(WIN_BUILD)/build.ninja:
	cmake -S . -B $(WIN_BUILD) -G $(GENERATOR) -DCMAKE_TOOLCHAIN_FILE=$(WIN_TOOLCHAIN) \
	  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKOV_BENCH=OFF -DKOV_ADLIB=OFF $(CMAKE_ARGS)

windows:
	@scripts/bootstrap windows
	@$(MAKE) --no-print-directory $(WIN_BUILD)/build.ninja
	cmake --build $(WIN_BUILD) -j $(WIN_JOBS) --target kov kov-modinfo kov-make-demo
	@scripts/check-windows-imports $(WIN_BUILD)/kov.exe

# The Linux program is built too: a test compares the renders of both.
test-windows:
	@scripts/bootstrap build windows windows-test
	@$(MAKE) --no-print-directory $(BUILD)/build.ninja $(WIN_BUILD)/build.ninja
	cmake --build $(BUILD) -j $(WIN_JOBS) --target kov
	cmake -S . -B $(WIN_BUILD) -DBUILD_TESTING=ON -DKOV_ADLIB=OFF -DKOV_LINUX_PROGRAM="$(CURDIR)/$(BUILD)/kov"
	cmake --build $(WIN_BUILD) -j $(WIN_JOBS)
	@scripts/check-windows-imports $(WIN_BUILD)/kov.exe
	@mkdir -p $(WIN_BUILD)/wineprefix
	@# One Wine server for the whole run, so that every test program starts
	@# faster; it is stopped at the end whatever the outcome.
	-@$(WINE_ENV) wineserver -k >/dev/null 2>&1
	$(WINE_ENV) wineserver -p
	$(WINE_ENV) wineboot --init >/dev/null 2>&1 || true
	@status=0; $(WINE_ENV) ctest --test-dir $(WIN_BUILD) --output-on-failure --no-tests=error -j $(WIN_JOBS) \
	  || status=$$?; $(WINE_ENV) wineserver -k >/dev/null 2>&1; exit $$status

# What a Windows user downloads: kov-<version>-win64.zip.
windows-zip: windows
	@scripts/make-windows-zip $(WIN_BUILD)

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz $(DEB_BUILD) $(BENCH_BUILD) $(WIN_BUILD)
