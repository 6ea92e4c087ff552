#!/bin/sh
# The frozen search (option Classic) lives in its wing, search/classic/ and
# eval/classic/, reached from outside only through the dispatcher
# search/choose_search.cpp; the default search reads two things of it, its
# root order and its quiet scores (see src/README.md). The ground floor,
# board/, includes nothing of search/ or eval/. Prints every include that
# breaks this and fails.
src=${1:?usage: classic_wing.sh SRC_DIR}
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]'
status=0
found=$(grep -rnE "$include(search|eval)/classic/" "$src" |
        grep -vE "^$src/(search|eval)/classic/" |
        grep -vE "^$src/search/choose_search\.cpp:" |
        grep -vE "^$src/search/(iterate\.cpp|move_picker\.h):[0-9]+:#include \"search/classic/move_scores\.h\"$")
if [ -n "$found" ]; then
    echo "the frozen search's wing included from outside it:"
    echo "$found"
    status=1
fi
found=$(grep -rnE "$include(search|eval)/" "$src/board")
if [ -n "$found" ]; then
    echo "board/ includes search/ or eval/:"
    echo "$found"
    status=1
fi
exit $status
