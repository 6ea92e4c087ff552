# Orvel: `make run` builds and starts the engine, `make test` builds both
# executables and runs every test. Both first install what is missing.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

# The Windows executables orvel64.exe and orvel.exe, cross-compiled with
# MinGW-w64 into $(WINDOWS_DIR) (the protocol tests look for them there).
WINDOWS_DIR = $(BUILD_DIR)/windows
WINDOWS_FLAGS = -DCMAKE_BUILD_TYPE=Release -DORVEL_BUILD_TESTS=OFF \
  -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=$(abspath $(WINDOWS_DIR))
MINGW_COMPILERS = x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix

# Testing frameworks that compare engines over many machines (OpenBench)
# build with `make EXE=NAME` and then run `./NAME bench`. With EXE given, the
# default target builds the 64-bit engine alone, in its own folder (no
# 32-bit build, no tests and no setup: cmake and g++ are all it needs), and
# copies it to NAME. The 32-bit orvel comes from `make build` as always.
EXE ?=
EXE_BUILD_DIR ?= build-exe
# The net built into the engine: EVALFILE=PATH builds in another net file
# (OpenBench passes it with EXE), nets/orvel-gen2.nnue by default.
EVALFILE ?=
NET_FLAGS = -DORVEL_EVALFILE=$(if $(strip $(EVALFILE)),$(abspath $(EVALFILE)),)

.PHONY: all setup configure build engine-file run play test bench clean windows windows-if-possible

ifeq ($(strip $(EXE)),)
all: build
else
all: engine-file
endif

engine-file:
	cmake -S . -B $(EXE_BUILD_DIR) $(CMAKE_FLAGS) $(NET_FLAGS) -DORVEL_BUILD_32=OFF -DORVEL_BUILD_TESTS=OFF
	cmake --build $(EXE_BUILD_DIR) -j$(JOBS) --target orvel64
	cp $(EXE_BUILD_DIR)/orvel64 $(EXE)

setup:
	@sh scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) $(NET_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

windows: setup
	cmake -S . -B $(WINDOWS_DIR)/x86-64 -DCMAKE_TOOLCHAIN_FILE=cmake/windows-x86-64.cmake \
	  -DORVEL_BUILD_32=OFF $(WINDOWS_FLAGS) $(NET_FLAGS)
	cmake --build $(WINDOWS_DIR)/x86-64 -j$(JOBS) --target orvel64
	cmake -S . -B $(WINDOWS_DIR)/x86 -DCMAKE_TOOLCHAIN_FILE=cmake/windows-x86.cmake $(WINDOWS_FLAGS) $(NET_FLAGS)
	cmake --build $(WINDOWS_DIR)/x86 -j$(JOBS) --target orvel
	ln -sf $(abspath scripts/wine_engine.sh) $(WINDOWS_DIR)/orvel64-wine
	ln -sf $(abspath scripts/wine_engine.sh) $(WINDOWS_DIR)/orvel-wine

# `make test` builds the Windows executables only when the cross compilers
# are there; their tests under Wine skip otherwise.
windows-if-possible:
	@for c in $(MINGW_COMPILERS); do command -v $$c >/dev/null || { \
	  echo "== no $$c: the Windows executables are not built and their tests skip"; exit 0; }; done; \
	  $(MAKE) --no-print-directory windows

# Console mode in the source folder, so a book.bin placed there is found.
run: build
	./$(BUILD_DIR)/orvel64

# The browser front end: a local server (http://127.0.0.1:8080/, PORT=... to
# change it) that gives each open page an engine of its own, started in the
# source folder like `make run`, with Debian's gnuchess-book (its moves drawn
# by weight) when it is installed. SYZYGY_PATH=DIR (folders of Syzygy tables,
# ':' between them; from the environment or the command line) gives the page
# its endgame table panel and the engines their tables.
GNUCHESS_BOOK = /usr/share/games/gnuchess/book.bin
SYZYGY_PATH ?=
play: build
	SYZYGY_PATH="$(SYZYGY_PATH)" ORVEL_BOOK="$(wildcard $(GNUCHESS_BOOK))" node web/server/main.mjs

# Every test, the slow ones included, then the sanitizer and fuzzing runs.
test: build windows-if-possible
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS)
	@if [ -f $(BUILD_DIR)/tests/soak-summary.json ]; then echo "== soak games"; \
	  node -e 'for (const [k, v] of Object.entries(require(process.argv[1]))) console.log(k + ": " + JSON.stringify(v))' \
	    $(abspath $(BUILD_DIR))/tests/soak-summary.json; fi
	@if [ -f scripts/sanitize.sh ]; then echo "== sanitizers"; JOBS=$(JOBS) bash scripts/sanitize.sh; fi
	@if [ -f scripts/tsan.sh ]; then echo "== thread sanitizer"; JOBS=$(JOBS) bash scripts/tsan.sh; fi
	@if [ -f scripts/fuzz.sh ]; then echo "== fuzzing"; JOBS=$(JOBS) bash scripts/fuzz.sh; fi

# Perft speed (the bench program, the engine's perft command, Stockfish's perft as
# a reference when installed), then search speed (the engine's test and bench
# commands; bench's node total is the search's signature), the search speed
# 1000 plies into a game against the same position set up afresh, then the
# parallel search (nodes per second and time to a fixed depth, 1 against 4
# threads). Against an earlier build: scripts/bench_speed.sh REVISION;
# strength with threads: node scripts/smp_match.mjs.
bench: build
	./$(BUILD_DIR)/orvel-perft-bench
	@echo "== perft 6 through the engine's perft command"
	@bash -c 'time (echo perft | ./$(BUILD_DIR)/orvel64 | grep Nodecount)'
	@if [ -x /usr/games/stockfish ]; then \
	  echo "== reference: stockfish, go perft 6"; \
	  bash -c 'time (printf "position startpos\ngo perft 6\nquit\n" | /usr/games/stockfish | grep Nodes)'; fi
	@echo "== search: the engine's test command (six positions, to depth 18)"
	@echo test | ./$(BUILD_DIR)/orvel64 | grep -E '^(total|searched|found)'
	@echo "== search: the engine's bench command"
	@printf 'xboard\nbench\nquit\n' | ./$(BUILD_DIR)/orvel64 | grep -E '^(Nodes|NPS):' || echo "(no bench command)"
	@echo "== search deep in a game: at ply 1000, and the same position as a fresh game"
	@node scripts/long_game_speed.mjs $(BUILD_DIR)/orvel64 1000 23
	@echo "== search threads: 1 against 4 threads to depth 20 on three middlegames"
	@bash scripts/smp_bench.sh 4 20 $(abspath $(BUILD_DIR))/orvel64

clean:
	rm -rf $(BUILD_DIR) $(EXE_BUILD_DIR)
