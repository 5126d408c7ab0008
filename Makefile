# The two set-up commands of a fresh Debian 12 machine. Each installs what it needs.
.PHONY: demo test format clean bench fuzz fuzz-upvesk stress

demo:
	@bash scripts/demo.sh

test:
	@bash scripts/test.sh

bench:
	@bash scripts/bench.sh

# The full-size log stress on both builds (long under Wine; make test runs a smaller one).
stress:
	@bash scripts/stress.sh

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h' '*.c' '*.inc')

clean:
	rm -rf build

# Fuzzing of the index reader (libFuzzer): `make fuzz` runs long, FUZZ_SECONDS to change.
FUZZ_SECONDS ?= 600
build/fuzz/cdx_fuzz: fuzz/cdx_fuzz.cpp platform/table/dbf/cdx.cpp platform/table/dbf/cdx.h
	@mkdir -p build/fuzz
	clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. fuzz/cdx_fuzz.cpp \
	  platform/table/dbf/cdx.cpp platform/runtime/numtext.cpp platform/runtime/value.cpp \
	  platform/runtime/error.cpp platform/runtime/debug.cpp platform/runtime/datetime.cpp \
	  platform/runtime/files.cpp platform/runtime/posix/files_posix.cpp \
	  platform/runtime/posix/system_posix.cpp -ldl -o $@

fuzz: build/fuzz/cdx_fuzz
	@mkdir -p build/fuzz/corpus
	build/fuzz/cdx_fuzz -max_total_time=$(FUZZ_SECONDS) build/fuzz/corpus fuzz/corpus/cdx

# Fuzzing of the updater's command-line reader: `make fuzz-upvesk`, FUZZ_SECONDS to change.
build/fuzz/upvesk_cmdline_fuzz: fuzz/upvesk_cmdline_fuzz.cpp updater/cmdline.cpp updater/cmdline.h \
  updater/manifest.cpp updater/manifest.h
	@mkdir -p build/fuzz
	clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. fuzz/upvesk_cmdline_fuzz.cpp \
	  updater/cmdline.cpp updater/manifest.cpp platform/runtime/numtext.cpp \
	  platform/runtime/value.cpp platform/runtime/error.cpp platform/runtime/debug.cpp \
	  platform/runtime/datetime.cpp platform/runtime/files.cpp platform/runtime/posix/files_posix.cpp \
	  platform/runtime/posix/system_posix.cpp -ldl -o $@

fuzz-upvesk: build/fuzz/upvesk_cmdline_fuzz
	@mkdir -p build/fuzz/corpus-upvesk
	build/fuzz/upvesk_cmdline_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=512 \
	  build/fuzz/corpus-upvesk fuzz/corpus/upvesk_cmdline
