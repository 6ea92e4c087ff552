// Strength levels of the frozen search: the limits of each level, the noisy
// choice among the best root moves, and the level's own root search.
#include "search/classic/classic_level.h"

#include <cmath>

#include "board/make_move.h"
#include "board/movegen.h"
#include "frontend/clocks.h"
#include "frontend/engine_state.h"
#include "search/classic/alpha_beta.h"
#include "search/classic/move_scores.h"
#include "search/classic/ordering.h"
#include "search/classic/thread_moves.h"
#include "search/root.h"
#include "search/search_report.h"
#include "search/search_threads.h"
#include "search/tt.h"

RandomState level_random = {0x5eed};

namespace {

// Measured points of the scale (see scripts/calibrate.mjs and docs/levels.md);
// levels between two points take their limits in between, the node limit
// geometrically.
struct LevelPoint {
    int elo;
    int depth;
    double nodes;
    int candidates;
    int noise;
};
constexpr LevelPoint LEVEL_POINTS[] = {
    {CLASSIC_LEVEL_MIN_ELO, 2, 5000, 7, 160},
    {950, 2, 5000, 5, 85},
    {1150, 2, 5000, 3, 22},
    {1350, 3, 5500, 2, 15},
    {1600, 5, 80000, 2, 15},
    {1750, 8, 200000, 2, 15},
    {CLASSIC_LEVEL_FULL_ELO, 12, 1500000, 1, 0},
};
constexpr int LEVEL_POINT_COUNT = int(sizeof LEVEL_POINTS / sizeof LEVEL_POINTS[0]);

// A normal deviate of mean 0 and deviation 1 (Box-Muller).
double normal_noise(RandomState& random) {
    double u = 1.0 - random_unit(random);
    double v = random_unit(random);
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

// Best first; equal scores keep their order.
void sort_lines(ClassicCandidate* lines, int n) {
    for (int i = 1; i < n; ++i) {
        ClassicCandidate line = lines[i];
        int j = i;
        while (j > 0 && lines[j - 1].score < line.score) {
            lines[j] = lines[j - 1];
            --j;
        }
        lines[j] = line;
    }
}

// The first `count` lines, exact and best first, as root_lines with their
// variations from the table, for the front end's thinking lines.
void publish_lines(Board& board, Squares& squares, int side, Move prev, const ClassicCandidate* lines, int count,
                   int depth) {
    if (count > MAX_MULTI_PV) count = MAX_MULTI_PV;
    for (int j = 0; j < count; ++j) {
        RootLine& line = root_lines[j];
        line.move = lines[j].move;
        line.score = lines[j].score;
        line.depth = depth;
        line.pv_length = principal_variation(board, squares, side, prev, with_castle_rights(board, lines[j].move),
                                             line.pv, MAX_PV_MOVES, &line.ends_in_mate);
    }
    root_line_count = count;
}

}  // namespace

ClassicLevelLimits classic_level_limits(int elo) {
    if (elo < CLASSIC_LEVEL_MIN_ELO) elo = CLASSIC_LEVEL_MIN_ELO;
    if (elo > CLASSIC_LEVEL_FULL_ELO) elo = CLASSIC_LEVEL_FULL_ELO;
    int i = 0;
    while (i + 2 < LEVEL_POINT_COUNT && elo > LEVEL_POINTS[i + 1].elo) ++i;
    const LevelPoint& a = LEVEL_POINTS[i];
    const LevelPoint& b = LEVEL_POINTS[i + 1];
    double f = double(elo - a.elo) / double(b.elo - a.elo);
    ClassicLevelLimits limits;
    limits.depth = int(std::lround(a.depth + f * (b.depth - a.depth)));
    limits.nodes = uint32_t(std::lround(a.nodes * std::pow(b.nodes / a.nodes, f)));
    limits.candidates = int(std::lround(a.candidates + f * (b.candidates - a.candidates)));
    limits.noise = int(std::lround(a.noise + f * (b.noise - a.noise)));
    return limits;
}

int classic_choose_line(const ClassicCandidate* lines, int count, const ClassicLevelLimits& limits, RandomState& random) {
    int looked_at = count < limits.candidates ? count : limits.candidates;
    if (looked_at <= 1 || limits.noise <= 0) return 0;
    int chosen = 0;
    double best = -1.0e18;
    for (int i = 0; i < looked_at; ++i) {
        double value = lines[i].score + limits.noise * normal_noise(random);
        if (value > best) {
            best = value;
            chosen = i;
        }
    }
    return chosen;
}

Move classic_level_search(Board& board, Squares& squares, int side, int max_depth, Move prev, const ClassicLevelLimits& limits) {
    const uint64_t key = board[KEY_WORD];
    Move list[MAX_MOVES];
    Move book_move;
    const int n = begin_root_search(board, squares, side, prev, list, book_move);
    if (n == 0) return 0;
    if (book_move) return book_move;
    order_root_moves(list, n, side);

    // The lines in the order of the last iteration (the generator's at first),
    // and those of the last completed one.
    ClassicCandidate lines[MAX_MOVES];
    ClassicCandidate completed[MAX_MOVES];
    for (int i = 0; i < n; ++i) lines[i] = completed[i] = {list[i], 0};
    int completed_depth = 0;
    int depth_limit = max_depth < limits.depth ? max_depth : limits.depth;
    // The candidates and the lines the front end shows get exact scores.
    int exact = limits.candidates > search_limits.line_count ? limits.candidates : search_limits.line_count;
    if (exact > n) exact = n;

    search_report.iterations_begin();
    SearchThread& thread = main_search_thread;
    const int placement = placement_score(board);
    thread.placement = placement;
    thread.clock_countdown = 0;
    const int child_ply = state.game_ply + 1;
    root_progress = {0, 0, n, lines[0].move};

    for (int w = 1; w <= depth_limit; ++w) {
        root_progress.depth = w;
        bool stopped = false;
        // The score the first `exact` moves must beat: below it a null
        // window tells enough.
        int threshold = -INFINITE_SCORE;
        for (int i = 0; i < n; ++i) {
            Move m = lines[i].move;
            root_progress.move_number = i + 1;
            root_progress.move = m;
            search_make_legal(thread, board, squares, m, side, prev);
            int t;
            if (i < exact) {
                t = -alpha_beta(thread, board, squares, !side, w - 1, child_ply, m, -INFINITE_SCORE, INFINITE_SCORE,
                                1, 1);
            } else {
                t = -alpha_beta(thread, board, squares, !side, w - 1, child_ply, m, -threshold - 1, -threshold, 1, 1);
                if (t > threshold)
                    t = -alpha_beta(thread, board, squares, !side, w - 1, child_ply, m, -INFINITE_SCORE,
                                    INFINITE_SCORE, 1, 1);
            }
            search_unmake(thread, board, squares, m, side, key, placement);
            lines[i].score = int16_t(t);
            // The node limit ends an iteration after the first one; a stop ends any.
            if (state.stop_search || (w > 1 && state.node_count >= limits.nodes)) {
                stopped = true;
                break;
            }
            // The exact-th best score so far among the moves searched.
            if (i + 1 >= exact) {
                ClassicCandidate best[MAX_MOVES];
                for (int j = 0; j <= i; ++j) best[j] = lines[j];
                sort_lines(best, i + 1);
                threshold = best[exact - 1].score;
            }
        }
        // Not even one iteration: the generator's first move.
        if (stopped) break;
        sort_lines(lines, n);
        for (int j = 0; j < n; ++j) completed[j] = lines[j];
        completed_depth = w;
        publish_lines(board, squares, side, prev, lines, exact, w);
        state.elapsed_time = seconds_since_start();
        search_report.iteration(w, lines[0].score, state.node_count, lines[0].move, true);
        if (state.node_count >= limits.nodes) break;
    }

    int chosen = completed_depth > 0 ? classic_choose_line(completed, n, limits, level_random) : 0;
    state.elapsed_time = seconds_since_start();
    search_report.search_ends();
    state.last_score = int16_t(completed_depth > 0 ? completed[chosen].score : 0);
    return with_castle_rights(board, completed[chosen].move);
}
