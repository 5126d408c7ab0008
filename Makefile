# The two set-up commands of a fresh Debian 12 machine. Each installs what it needs.
.PHONY: demo test format clean bench fuzz fuzz-upvesk

demo:
	@bash scripts/demo.sh

test:
	@bash scripts/test.sh

bench:
	@bash scripts/bench.sh

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h' '*.c' '*.inc')

clean:
	rm -rf build

# Fuzzing of the index and table readers (libFuzzer): `make fuzz` runs long, FUZZ_SECONDS
# (per target) to change.
FUZZ_SECONDS ?= 600
FUZZ_CXX = clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I.
FUZZ_RUNTIME = platform/runtime/numtext.cpp platform/runtime/value.cpp \
  platform/runtime/error.cpp platform/runtime/debug.cpp platform/runtime/datetime.cpp \
  platform/runtime/files.cpp platform/runtime/posix/files_posix.cpp \
  platform/runtime/posix/system_posix.cpp
FUZZ_TABLE = platform/table/dbf/cdx.cpp platform/table/dbf/dbf.cpp platform/table/dbf/expr.cpp \
  platform/table/dbf/dbf_table.cpp platform/table/classes.cpp

build/fuzz/cdx_fuzz: fuzz/cdx_fuzz.cpp platform/table/dbf/cdx.cpp platform/table/dbf/cdx.h
	@mkdir -p build/fuzz
	$(FUZZ_CXX) fuzz/cdx_fuzz.cpp platform/table/dbf/cdx.cpp $(FUZZ_RUNTIME) -ldl -o $@

build/fuzz/dbf_fuzz: fuzz/dbf_fuzz.cpp $(FUZZ_TABLE) platform/table/dbf/dbf.h platform/table/dbf/expr.h
	@mkdir -p build/fuzz
	$(FUZZ_CXX) fuzz/dbf_fuzz.cpp $(FUZZ_TABLE) $(FUZZ_RUNTIME) -ldl -o $@

fuzz: build/fuzz/cdx_fuzz build/fuzz/dbf_fuzz
	@mkdir -p build/fuzz/corpus build/fuzz/corpus-dbf
	build/fuzz/cdx_fuzz -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=build/fuzz/ build/fuzz/corpus fuzz/corpus/cdx
	build/fuzz/dbf_fuzz -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=build/fuzz/ build/fuzz/corpus-dbf fuzz/corpus/dbf

# Fuzzing of the updater's command-line reader: `make fuzz-upvesk`, FUZZ_SECONDS to change.
build/fuzz/upvesk_cmdline_fuzz: fuzz/upvesk_cmdline_fuzz.cpp updater/cmdline.cpp updater/cmdline.h \
  updater/manifest.cpp updater/manifest.h
	@mkdir -p build/fuzz
	$(FUZZ_CXX) fuzz/upvesk_cmdline_fuzz.cpp updater/cmdline.cpp updater/manifest.cpp \
	  $(FUZZ_RUNTIME) -ldl -o $@

fuzz-upvesk: build/fuzz/upvesk_cmdline_fuzz
	@mkdir -p build/fuzz/corpus-upvesk
	build/fuzz/upvesk_cmdline_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=512 \
	  build/fuzz/corpus-upvesk fuzz/corpus/upvesk_cmdline
