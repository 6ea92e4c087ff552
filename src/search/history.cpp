// The history tables of the search threads.
#include "search/history.h"

#include <cstring>

#include "search/search_threads.h"

static HistoryTables main_tables;
static HistoryTables* helper_tables[MAX_SEARCH_THREADS];

void clear_history(HistoryTables& tables) { std::memset(&tables, 0, sizeof tables); }

HistoryTables& main_history() { return main_tables; }

HistoryTables& history_for(int thread_index) {
    if (thread_index <= 0 || thread_index >= MAX_SEARCH_THREADS) return main_tables;
    // Made on the main thread before the helpers start (see the root).
    if (!helper_tables[thread_index]) {
        helper_tables[thread_index] = new HistoryTables;
        clear_history(*helper_tables[thread_index]);
    }
    return *helper_tables[thread_index];
}
