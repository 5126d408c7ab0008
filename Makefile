# The two set-up commands of a fresh Debian 12 machine. Each installs what it needs.
.PHONY: demo test format clean bench fuzz fuzz-upvesk stress release

demo:
	@bash scripts/demo.sh

test:
	@bash scripts/test.sh

bench:
	@bash scripts/bench.sh

# The two versioned archives (Windows and Linux) in build/release/.
release:
	@bash scripts/release.sh

# The full-size log stress on both builds (long under Wine; make test runs a smaller one).
stress:
	@bash scripts/stress.sh

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h' '*.c' '*.inc')

clean:
	rm -rf build

# Fuzzing of the index and table readers and of the updater's command line (libFuzzer), in
# the fuzz build (build/fuzz, clang): FUZZ_SECONDS for each file reader, half for the command
# line; the defaults stay within 8 minutes in all. What the fuzzers find is kept in
# build/fuzz/corpus/, crashes in build/fuzz/artifacts/.
FUZZ_SECONDS ?= 180

fuzz:
	@bash scripts/fuzz.sh $(FUZZ_SECONDS)

fuzz-upvesk:
	@bash scripts/fuzz.sh $(FUZZ_SECONDS) -R upvesk
