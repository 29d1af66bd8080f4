# make build | check | test | package | demo | bench | fuzz
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS  ?= 1
JOBS       ?= 2
SANITIZE   ?= 1
CMAKE_FLAGS ?=

.PHONY: all deps build build-all check test test-unit test-asan test-tsan demo bench format clean \
	package \
	fuzz-build fuzz fuzz-short

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	ninja -C $(BUILD) -j$(JOBS) cvn-console cvn-sandbox man-page

build-all: deps $(BUILD)/build.ninja
	ninja -C $(BUILD) -j$(JOBS)

# Formatting and include layering; `make test` runs them first.
check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
	python3 scripts/check-layers

# The Debian package: build/cvn-console_<version>_<arch>.deb (its test runs in test-unit).
package: build
	ninja -C $(BUILD) -j$(JOBS) deb

test-unit: check build-all package
	cd $(BUILD) && ctest --output-on-failure --timeout 300 -j$(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCVN_SANITIZE=ON $(CMAKE_FLAGS)
	ninja -C $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure --timeout 600 -j$(JOBS)

# And with ThreadSanitizer (the sanitizer builds leave the benchmarks out).
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCVN_TSAN=ON $(CMAKE_FLAGS)
	ninja -C $(TSAN_BUILD) -j$(JOBS)
	cd $(TSAN_BUILD) && \
	  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	  ctest --output-on-failure --timeout 600 -j$(JOBS)

ifeq ($(SANITIZE),1)
test: test-unit test-asan test-tsan fuzz-short
else
test: test-unit
endif

demo: build
	@bash scripts/demo $(BUILD)

# libFuzzer targets (fuzz/), built with clang in a tree of their own; each runs FUZZ_SECONDS
# over its seed corpus, FUZZ_JOBS at once. fuzz-short is the quick pass that `make test`
# makes: 20 s each, two at a time, from the seeds alone with a fixed random seed, so that it
# goes the same way on every run of the same code.
fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCVN_FUZZ=ON $(CMAKE_FLAGS)
	ninja -C $(FUZZ_BUILD) -j$(JOBS) fuzzers

fuzz: fuzz-build
	@FUZZ_JOBS=$(FUZZ_JOBS) bash fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-short: fuzz-build
	@FUZZ_JOBS=$(JOBS) FUZZ_SEED=1 bash fuzz/run $(FUZZ_BUILD) 20

bench: build-all
	@bash bench/run $(BUILD)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
