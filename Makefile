# The two entry points of the README: `make demo` and `make test`.
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
BUILD ?= build
SAN_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
# The race check: clang's ThreadSanitizer with LLVM's OpenMP runtime and its
# companion library, which tells the sanitizer about OpenMP synchronisation.
ARCHER ?= $(firstword $(wildcard /usr/lib/llvm-*/lib/libarcher.so))
TSAN_ENV = OMP_TOOL_LIBRARIES=$(ARCHER) TSAN_OPTIONS="ignore_noninstrumented_modules=1 halt_on_error=1"
TSAN_FILTER_foundation = StreamSet.*:MetricEmbedding.*
TSAN_FILTER_automata = MorvaneXConcurrency.*:StationaryDistribution.*:LikelihoodDistance.*
TSAN_FILTER_driver = RunLoop.*:RunInference.*:EndToEnd.*
TSAN_FILTER_input = FeedTest.*:Client.*
# The fuzz harnesses: fuzz/<name>_fuzz.cpp, seeds in fuzz/corpus/<name>/. Each runs for
# FUZZ_TIME seconds on a copy of its seeds (new inputs stay in the build folder), all at
# once; a crash, a hang past FUZZ_TIMEOUT seconds, a leak or a sanitizer report fails.
# Every input takes well under a second; the timeout leaves room for a loaded machine.
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 30
FUZZ_TIMEOUT ?= 20
FUZZ_RSS_MB ?= 2048
# The harnesses of file readers write every input to a scratch file: memory-backed
# storage keeps a busy disk from stalling them past the timeout.
FUZZ_TMP ?= $(if $(wildcard /dev/shm/.),/dev/shm,/tmp)
FUZZERS = $(patsubst fuzz/%_fuzz.cpp,%,$(wildcard fuzz/*_fuzz.cpp))
FUZZ_FLAGS = -max_total_time=$(FUZZ_TIME) -timeout=$(FUZZ_TIMEOUT) -rss_limit_mb=$(FUZZ_RSS_MB) \
	-close_fd_mask=3 -print_final_stats=1

.PHONY: deps configure build demo test test-release test-sanitize test-tsan fuzz fuzz-build bench clean

deps:
	@scripts/install-deps

# One Release build directory for the demo and the tests.
configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=ON >/dev/null

# The tool and every test binary.
build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The demo runs the tool alone, so only the tool is built.
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target vantrel
	@scripts/run-demo $(BUILD)/vantrel

test: test-release test-sanitize test-tsan fuzz

test-release: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	@cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=ON >/dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	@cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

test-tsan: deps
	@CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_TSAN=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	$(TSAN_ENV) $(TSAN_BUILD)/tests/foundation_tests --gtest_brief=1 --gtest_filter='$(TSAN_FILTER_foundation)'
	$(TSAN_ENV) $(TSAN_BUILD)/tests/automata_tests --gtest_brief=1 --gtest_filter='$(TSAN_FILTER_automata)'
	$(TSAN_ENV) $(TSAN_BUILD)/tests/driver_tests --gtest_brief=1 --gtest_filter='$(TSAN_FILTER_driver)'
	$(TSAN_ENV) $(TSAN_BUILD)/tests/input_tests --gtest_brief=1 --gtest_filter='$(TSAN_FILTER_input)'

fuzz: fuzz-build
	@$(MAKE) -j $(JOBS) $(addprefix fuzz-run-,$(FUZZERS))

fuzz-build: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_FUZZ=ON -DVANTREL_TESTS=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

# One harness: the end of its log is printed when it fails, its number of inputs otherwise.
fuzz-run-%:
	@rm -rf $(FUZZ_BUILD)/corpus/$* && mkdir -p $(FUZZ_BUILD)/corpus/$* $(FUZZ_BUILD)/artifacts
	@if [ -d fuzz/corpus/$* ]; then cp fuzz/corpus/$*/* $(FUZZ_BUILD)/corpus/$*/; fi
	@if TMPDIR=$(FUZZ_TMP) $(FUZZ_BUILD)/fuzz/$*_fuzz $(FUZZ_FLAGS) -artifact_prefix=$(FUZZ_BUILD)/artifacts/$*- \
		$(FUZZ_BUILD)/corpus/$* >$(FUZZ_BUILD)/$*.log 2>&1; then \
		echo "fuzz $*: $$(sed -n 's/^stat::number_of_executed_units: *//p' $(FUZZ_BUILD)/$*.log) inputs in $(FUZZ_TIME) s"; \
	else \
		tail -n 80 $(FUZZ_BUILD)/$*.log; echo "fuzz $*: FAILED (log: $(FUZZ_BUILD)/$*.log)" >&2; exit 1; \
	fi

# Builds every benchmark, then runs each briefly: the cases of a minute or more (the
# loop's efficiency on 2·10^4 values, the larger projections, stationary
# distributions and embeddings, the inferences' peak memory over 400 letters or a million
# values) are left to running the binary by hand.
BENCHES = $(basename $(notdir $(wildcard bench/*_bench.cpp)))
BENCH_FLAGS ?= --benchmark_min_time=0.1
BENCH_FILTER_run_loop_bench = length:5000
BENCH_FILTER_algebra_bench = BM_Combination
BENCH_FILTER_stationary_bench = -/30/
BENCH_FILTER_embedding_bench = -/1000/
BENCH_FILTER_inference_memory_bench = -/400/|/1000000/
bench: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVANTREL_BENCH=ON -DVANTREL_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@$(foreach b,$(BENCHES),echo "== $(b)" && build-bench/bench/$(b) $(BENCH_FLAGS) \
	  --benchmark_filter='$(or $(BENCH_FILTER_$(b)),.)' &&) true

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) build-bench
