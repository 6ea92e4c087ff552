# Orvel: `make run` builds and starts the engine, `make test` builds both
# executables and runs every test. Both first install what is missing.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: all setup configure build run test bench clean

all: build

setup:
	@sh scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

# Console mode in the source folder, so a book.bin placed there is found.
run: build
	./$(BUILD_DIR)/orvel64

# Every test, the slow ones included, then the sanitizer and fuzzing runs.
test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS)
	@if [ -f scripts/sanitize.sh ]; then echo "== sanitizers"; bash scripts/sanitize.sh; fi
	@if [ -f scripts/fuzz.sh ]; then echo "== fuzzing"; bash scripts/fuzz.sh; fi

bench: build
	@if [ -x $(BUILD_DIR)/orvel-perft-bench ]; then ./$(BUILD_DIR)/orvel-perft-bench; fi
	@if [ -x $(BUILD_DIR)/orvel64 ]; then printf 'bench\nquit\n' | ./$(BUILD_DIR)/orvel64; fi

clean:
	rm -rf $(BUILD_DIR)
