# The two set-up commands of a fresh Debian 12 machine. Each installs what it needs.
.PHONY: demo test format clean bench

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

