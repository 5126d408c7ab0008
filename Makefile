# The two set-up commands of a fresh Debian 12 machine. Each installs what it needs.
.PHONY: demo test format clean

demo:
	@bash scripts/demo.sh

test:
	@bash scripts/test.sh

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h' '*.c' '*.inc')

clean:
	rm -rf build

.PHONY: bench
bench:
	@cmake -S . -B build/native -G Ninja >/dev/null && cmake --build build/native -j2 --target logg_bench && build/native/bin/logg_bench
