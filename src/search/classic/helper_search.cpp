// What a helper thread searches: iterative deepening over the root moves,
// as the main thread does it but without output, skipping some depths so
// that the helpers spread over several.
#include "search/classic/helper_search.h"

#include <cstring>

#include "board/make_move.h"
#include "search/classic/alpha_beta.h"
#include "search/classic/ordering.h"
#include "search/classic/thread_moves.h"

namespace {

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

}  // namespace

void search_as_helper(int k, SearchThread& t, Board& board, Squares& squares, const RootTask& task) {
    const int side = task.side;
    const int n = task.move_count;
    const uint64_t key = board[KEY_WORD];
    const int placement = t.placement;
    const int child_ply = task.game_ply + 1;
    Move list[MAX_MOVES];
    std::memcpy(list, task.moves, sizeof(Move) * size_t(n));
    for (int w = 1; w <= task.max_depth; w++) {
        if (skips_depth(k, w) && w < task.max_depth) continue;
        int best = -INFINITE_SCORE;
        for (int i = 0; i < n; i++) {
            Move m = list[i];
            search_make_legal(t, board, squares, m, side, task.prev);
            int s;
            if (best <= -INFINITE_SCORE) {
                s = neg16(alpha_beta(t, board, squares, !side, w - 1, child_ply, m, -INFINITE_SCORE,
                                     INFINITE_SCORE, 1, 1));
            } else {
                s = neg16(alpha_beta(t, board, squares, !side, w - 1, child_ply, m, int16_t(-best - 1),
                                     neg16(best), 1, 1));
                if (s > best) {
                    s = neg16(alpha_beta(t, board, squares, !side, w - 1, child_ply, m, -INFINITE_SCORE,
                                         neg16(best), 1, 1));
                }
            }
            search_unmake(t, board, squares, m, side, key, placement);
            if (helpers_stop.load(std::memory_order_relaxed)) {
                t.published_nodes.store(*t.node_count, std::memory_order_relaxed);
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
    t.published_nodes.store(*t.node_count, std::memory_order_relaxed);
}

