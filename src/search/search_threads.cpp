// The helper threads of a parallel search: each searches the root on its own
// copy of the position with its own tables, filling the shared
// transposition table, until the main thread stops it.
#include "search/search_threads.h"

#include <cstring>
#include <thread>

#include "board/make_move.h"
#include "search/alpha_beta.h"

SearchThread main_search_thread = {0, 0, 0, &state.node_count, state.key_history, &main_ordering, {0}};
std::atomic<bool> helpers_stop{false};

namespace {

struct HelperThread {
    SearchThread thread;
    Board board;
    Squares squares;
    uint32_t node_count;
    uint64_t key_history[KEY_HISTORY_SIZE];
    OrderingTables ordering;
};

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

HelperThread helpers[MAX_SEARCH_THREADS - 1];
std::thread helper_handles[MAX_SEARCH_THREADS - 1];
RootTask root_task;
// Helpers started by the current (or last) search, and how many still run.
int helpers_started = 0;
int helpers_running = 0;

// Helpers skip some iterations, each its own pattern, so that at any time
// they search different depths: helper k leaves out depth w when
// ((w + phase) / size) is odd.
constexpr int SKIP_PATTERNS = 20;
constexpr int SKIP_SIZE[SKIP_PATTERNS] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int SKIP_PHASE[SKIP_PATTERNS] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};

bool skips_depth(int helper, int depth) {
    int pattern = helper % SKIP_PATTERNS;
    return ((depth + SKIP_PHASE[pattern]) / SKIP_SIZE[pattern]) % 2 != 0;
}

inline int neg16(int x) { return int16_t(-x); }

// Iterative deepening over the root moves, as the main thread does it but
// without output: the first move with the full window, the others with a
// null window and a re-search when they beat the best score.
void run_helper(int k) {
    HelperThread& h = helpers[k];
    SearchThread& t = h.thread;
    const RootTask& task = root_task;
    const int side = task.side;
    const int n = task.move_count;
    const uint64_t key = h.board[KEY_WORD];
    const int placement = t.placement;
    const int child_ply = task.game_ply + 1;
    Move list[MAX_MOVES];
    std::memcpy(list, task.moves, sizeof(Move) * size_t(n));
    for (int w = 1; w <= task.max_depth; w++) {
        if (skips_depth(k, w) && w < task.max_depth) continue;
        int best = -INFINITE_SCORE;
        for (int i = 0; i < n; i++) {
            Move m = list[i];
            search_make_legal(t, h.board, h.squares, m, side, task.prev);
            int s;
            if (best <= -INFINITE_SCORE) {
                s = neg16(alpha_beta(t, h.board, h.squares, !side, w - 1, child_ply, m, -INFINITE_SCORE,
                                     INFINITE_SCORE, 1, 1));
            } else {
                s = neg16(alpha_beta(t, h.board, h.squares, !side, w - 1, child_ply, m, int16_t(-best - 1),
                                     neg16(best), 1, 1));
                if (s > best) {
                    s = neg16(alpha_beta(t, h.board, h.squares, !side, w - 1, child_ply, m, -INFINITE_SCORE,
                                         neg16(best), 1, 1));
                }
            }
            search_unmake(t, h.board, h.squares, m, side, key, placement);
            if (helpers_stop.load(std::memory_order_relaxed)) {
                t.published_nodes.store(h.node_count, std::memory_order_relaxed);
                return;
            }
            // Moves that do not take the lead keep their list order among
            // equal bounds.
            if (s > best) {
                best = s;
                list[i] = set_order_score(m, s);
            } else {
                list[i] = set_order_score(m, s - i - 1);
            }
        }
        sort_moves(list, n);
    }
    t.published_nodes.store(h.node_count, std::memory_order_relaxed);
}

}  // namespace

int search_thread_count() {
    int n = state.search_threads;
    return n < 1 ? 1 : n > MAX_SEARCH_THREADS ? MAX_SEARCH_THREADS : n;
}

void start_helper_threads(const Board& board, const Squares& squares, int side, int max_depth, Move prev,
                          const Move* list, int n) {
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
        // Killer rows of the plies this search can reach, and every counter move.
        std::memset(h.ordering.counter_moves, 0, sizeof h.ordering.counter_moves);
        for (int ply = game_keys - 1; ply >= 0 && ply < KEY_HISTORY_SIZE && ply < game_keys + MAX_SEARCH_PLIES; ply++) {
            h.ordering.killer_moves[ply][0] = 0;
            h.ordering.killer_moves[ply][1] = 0;
        }
        SearchThread& t = h.thread;
        t.index = k + 1;
        t.clock_countdown = CLOCK_CHECK_INTERVAL;
        t.placement = placement_score(board);
        t.node_count = &h.node_count;
        t.key_history = h.key_history;
        t.ordering = &h.ordering;
        t.published_nodes.store(0, std::memory_order_relaxed);
    }
    // Thread creation orders everything written above before the helper
    // starts.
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
    if (helpers_running == 0) helpers_started = 0;
}

uint32_t helper_node_count() {
    uint32_t total = 0;
    for (int k = 0; k < helpers_started; k++) {
        total += helpers[k].thread.published_nodes.load(std::memory_order_relaxed);
    }
    return total;
}
