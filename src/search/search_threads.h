// The search threads: thread 0 is the main thread, which keeps the clock,
// prints and decides the move; helper threads search the same root at the
// same time on their own copies of the position and share only the
// transposition table with it.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/types.h"
#include "frontend/clocks.h"
#include "frontend/engine_state.h"
#include "search/pv_table.h"
#include "search/search_report.h"

struct OrderingTables;

constexpr int MAX_SEARCH_THREADS = 64;
// The clock is read (and a helper publishes its node count) once in this
// many calls of alpha_beta and quiesce.
constexpr int CLOCK_CHECK_INTERVAL = 256;

// One search thread's own state. Thread 0's tables are the process-wide
// ones (key_history in the engine state, state.node_count, the frozen
// search's killer and counter tables); a helper's are its own.
struct alignas(64) SearchThread {
    int index;
    // Calls left until the next clock check.
    int clock_countdown;
    // The frozen search's: placement_score of the board being searched,
    // kept up to date as it makes and takes back moves.
    int placement;
    uint64_t* node_count;
    uint64_t* key_history;
    // The frozen search's killer and counter tables.
    OrderingTables* ordering;
    // The game ply of the root: the PV table is indexed by the distance
    // from it.
    int root_ply;
    PvTable* pv;
    // A helper's node count as it last published it.
    std::atomic<uint64_t> published_nodes;
    // The thread's nodes counted toward search_limits.node_limit so far.
    uint64_t limit_counted_nodes;
};

extern SearchThread main_search_thread;

// Set to end the helpers' searches; only the main thread writes it.
extern std::atomic<bool> helpers_stop;

// The stop flag as the thread sees it: the engine state's for the main
// thread, the helpers' flag for a helper.
inline bool search_stopped(const SearchThread& thread) {
    return thread.index == 0 ? state.stop_search != 0 : helpers_stop.load(std::memory_order_relaxed);
}

inline void record_thread_key(SearchThread& thread, int ply, uint64_t key) {
    if (ply >= 0 && ply < KEY_HISTORY_SIZE) thread.key_history[ply] = key;
}

// A node about to be searched with an open window starts with no line of
// its own.
inline void pv_clear(SearchThread& thread, int ply) {
    unsigned row = unsigned(ply - thread.root_ply);
    if (row < unsigned(MAX_PV_MOVES)) thread.pv->length[row] = 0;
}

// Move m raised alpha at the node `ply`: its line becomes m and the line of
// the node after it.
inline void pv_update(SearchThread& thread, int ply, Move m) {
    unsigned row = unsigned(ply - thread.root_ply);
    if (row >= unsigned(MAX_PV_MOVES)) return;
    PvTable& table = *thread.pv;
    int tail = row + 1 < unsigned(MAX_PV_MOVES) ? table.length[row + 1] : 0;
    if (tail > MAX_PV_MOVES - 1) tail = MAX_PV_MOVES - 1;
    table.moves[row][0] = m;
    for (int i = 0; i < tail; i++) table.moves[row][i + 1] = table.moves[row + 1][i];
    table.length[row] = tail + 1;
}

// The number of search threads the next search uses: state.search_threads
// held to 1..MAX_SEARCH_THREADS.
int search_thread_count();

// The root every helper searches; written before the helpers start and
// only read while they run.
struct RootTask {
    int side;
    int max_depth;
    Move prev;
    int game_ply;
    int move_count;
    Move moves[MAX_MOVES];
};

// The search helper k runs on its own thread record and copy of the root
// position until helpers_stop is set; it publishes its node count in the
// thread record before it returns.
using HelperSearch = void (*)(int k, SearchThread& thread, Board& board, Squares& squares, const RootTask& task);

// Starts state.search_threads - 1 helpers on the root position (its legal
// list of n moves) with the depth limit, each running `search`; none when
// it is 1.
void start_helper_threads(const Board& board, const Squares& squares, int side, int max_depth, Move prev,
                          const Move* list, int n, HelperSearch search);
// Stops the helpers and waits until every one has returned; nothing when
// none runs.
void stop_helper_threads();
// The nodes the helpers have counted so far in this search (exact once they
// are stopped).
uint64_t helper_node_count();
// Between searches: helper_node_count gives 0 until helpers start again,
// and the count toward search_limits.node_limit starts from 0.
void forget_helper_nodes();

// At a clock check of a search with a node limit: adds the thread's new
// nodes to the count of every thread; once the limit is reached the thread
// stops (a helper stops the helpers), otherwise the next check comes no
// later than the thread's share of what is left, so that the threads
// together overshoot the limit by a few nodes each at most.
void count_toward_node_limit(SearchThread& thread);

// Seconds since the search began, by the millisecond clock.
inline double seconds_since_start() {
    return int32_t(uint32_t(millisecond_clock()) - uint32_t(state.search_start_ticks)) / 1000.0;
}

// Once in CLOCK_CHECK_INTERVAL calls (sooner when a node limit is near):
// the main thread reads the clock and sets state.stop_search when the
// budget is used up, and, while the search listens, looks at the input; a
// helper publishes its node count.
inline void check_clock(SearchThread& thread) {
    if (--thread.clock_countdown > 0) return;
    thread.clock_countdown = CLOCK_CHECK_INTERVAL;
    if (search_limits.node_limit != 0) count_toward_node_limit(thread);
    if (thread.index != 0) {
        thread.published_nodes.store(*thread.node_count, std::memory_order_relaxed);
        return;
    }
    state.elapsed_time = seconds_since_start();
    if (state.elapsed_time >= state.time_per_move) state.stop_search = 1;
    if (search_limits.listening) search_report.poll_input();
}
