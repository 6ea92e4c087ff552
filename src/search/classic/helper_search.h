// What a helper thread of a parallel search searches (search_threads.h).
#pragma once

#include "board/types.h"
#include "search/search_threads.h"

// A HelperSearch: the root moves, deepening from depth 1 to the task's
// limit (helper k leaves some depths out), the first move with the full
// window, the others with a null window and a re-search when they beat the
// best score, each thread with its own tables; only the transposition
// table is shared.
void search_as_helper(int k, SearchThread& thread, Board& board, Squares& squares, const RootTask& task);
