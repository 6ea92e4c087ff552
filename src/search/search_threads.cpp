// The helper threads of a parallel search: each searches the root on its own
// copy of the position with its own tables, filling the shared
// transposition table, until the main thread stops it. What a helper
// searches is the caller's (HelperSearch).
#include "search/search_threads.h"

#include <cstring>
#include <thread>

static PvTable main_pv_table;
SearchThread main_search_thread = {0, 0, 0, &state.node_count, state.key_history, nullptr, 0, &main_pv_table, {0}, 0};
std::atomic<bool> helpers_stop{false};

namespace {

struct HelperThread {
    SearchThread thread;
    Board board;
    Squares squares;
    uint64_t node_count;
    uint64_t key_history[KEY_HISTORY_SIZE];
    PvTable pv;
};

HelperThread helpers[MAX_SEARCH_THREADS - 1];
std::thread helper_handles[MAX_SEARCH_THREADS - 1];
RootTask root_task;
// Helpers started by the current (or last) search, and how many still run.
int helpers_started = 0;
int helpers_running = 0;
// What the helpers of the current search run.
HelperSearch running_search = nullptr;
// The nodes every thread of the search has counted toward the node limit.
std::atomic<uint64_t> limit_counted_total{0};
// With several threads and a node limit, a thread counts its nodes toward
// it at least once in this many calls.
constexpr uint64_t NODE_LIMIT_STEP = 16;

void run_helper(int k) {
    HelperThread& h = helpers[k];
    running_search(k, h.thread, h.board, h.squares, root_task);
}

}  // namespace

int search_thread_count() {
    int n = state.search_threads;
    return n < 1 ? 1 : n > MAX_SEARCH_THREADS ? MAX_SEARCH_THREADS : n;
}

void start_helper_threads(const Board& board, const Squares& squares, int side, int max_depth, Move prev,
                          const Move* list, int n, HelperSearch search) {
    stop_helper_threads();
    helpers_started = 0;
    int count = search_thread_count() - 1;
    if (count <= 0 || n <= 0) return;
    helpers_stop.store(false, std::memory_order_relaxed);
    root_task.side = side;
    root_task.max_depth = max_depth;
    root_task.prev = prev;
    root_task.game_ply = state.game_ply;
    root_task.move_count = n;
    std::memcpy(root_task.moves, list, sizeof(Move) * size_t(n));
    // The game part of the key history from its last irreversible move on
    // (the repetition test reads no further back); the search writes the
    // plies after it.
    int game_keys = state.game_ply + 1;
    if (game_keys > KEY_HISTORY_SIZE) game_keys = KEY_HISTORY_SIZE;
    if (game_keys < 0) game_keys = 0;
    int oldest = state.irreversible_ply > 0 ? state.irreversible_ply : 0;
    if (oldest > game_keys) oldest = game_keys;
    for (int k = 0; k < count; k++) {
        HelperThread& h = helpers[k];
        h.board = board;
        h.squares = squares;
        h.node_count = 0;
        std::memcpy(h.key_history + oldest, state.key_history + oldest, sizeof(uint64_t) * size_t(game_keys - oldest));
        SearchThread& t = h.thread;
        t.index = k + 1;
        // The first check comes at the first call, so that a node limit
        // bounds the helper from its start.
        t.clock_countdown = 1;
        t.placement = 0;
        t.node_count = &h.node_count;
        t.key_history = h.key_history;
        t.ordering = nullptr;
        t.root_ply = state.game_ply;
        t.pv = &h.pv;
        t.published_nodes.store(0, std::memory_order_relaxed);
        t.limit_counted_nodes = 0;
    }
    // Thread creation orders everything written above before the helper
    // starts.
    running_search = search;
    for (int k = 0; k < count; k++) helper_handles[k] = std::thread(run_helper, k);
    helpers_started = count;
    helpers_running = count;
}

void stop_helper_threads() {
    if (helpers_running == 0) return;
    helpers_stop.store(true, std::memory_order_relaxed);
    for (int k = 0; k < helpers_running; k++) helper_handles[k].join();
    helpers_running = 0;
}

void forget_helper_nodes() {
    if (helpers_running != 0) return;
    helpers_started = 0;
    limit_counted_total.store(0, std::memory_order_relaxed);
    main_search_thread.limit_counted_nodes = 0;
}

void count_toward_node_limit(SearchThread& thread) {
    const uint64_t nodes = *thread.node_count;
    const uint64_t added = nodes - thread.limit_counted_nodes;
    thread.limit_counted_nodes = nodes;
    const uint64_t total = limit_counted_total.fetch_add(added, std::memory_order_relaxed) + added;
    const uint64_t limit = search_limits.node_limit;
    if (total >= limit) {
        if (thread.index == 0) state.stop_search = 1;
        else helpers_stop.store(true, std::memory_order_relaxed);
        return;
    }
    // A thread counts at most one node a call; the others may count as
    // many meanwhile. With several threads the count is also kept short, so
    // that a thread held up with its share does not overshoot by much.
    const int threads = search_thread_count();
    uint64_t share = (limit - total) / uint64_t(2 * threads);
    if (threads > 1 && share > NODE_LIMIT_STEP) share = NODE_LIMIT_STEP;
    if (share < uint64_t(thread.clock_countdown)) thread.clock_countdown = share > 0 ? int(share) : 1;
}

uint64_t helper_node_count() {
    uint64_t total = 0;
    for (int k = 0; k < helpers_started; k++) {
        total += helpers[k].thread.published_nodes.load(std::memory_order_relaxed);
    }
    return total;
}
