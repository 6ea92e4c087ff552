#!/bin/sh
# The floors below the front end (board, eval, search, book) include nothing
# from frontend/ but its two shared records, the engine state and the clocks
# (see src/README.md). Prints every other such include and fails.
src=${1:?usage: front_end_includes.sh SRC_DIR}
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]frontend/' \
            "$src/board" "$src/eval" "$src/search" "$src/book" |
        grep -vE '["<]frontend/(engine_state|clocks)\.h[">]')
if [ -n "$found" ]; then
    echo "front-end headers included below the front end:"
    echo "$found"
    exit 1
fi
exit 0
