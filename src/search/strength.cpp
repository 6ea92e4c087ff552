// Strength levels of the default search: the level table, the choice
// among the root lines, the randomness of a game and the level's search.
#include "search/strength.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "board/make_move.h"
#include "board/movegen.h"
#include "board/random.h"
#include "frontend/engine_state.h"
#include "search/root.h"
#include "search/iterate.h"
#include "search/search_report.h"
#include "search/search_threads.h"

namespace {

// The level table: the measured points of the scale (scripts/calibrate.mjs
// and docs/levels.md); a level between two points takes what lies between them,
// the node budget geometrically. The last row is full strength, where the
// table ends; recalibrating (a stronger evaluation, say) means editing these
// rows and FULL_STRENGTH_ELO.
struct LevelRow {
    int elo;
    double nodes;
    int lines;
    int temperature;
    int loss_cap;
    double time_share;
};
constexpr LevelRow LEVEL_TABLE[] = {
    {LEVEL_MIN_ELO, 1350, 6, 90, 460, 0.35},
    {1000, 1750, 5, 72, 400, 0.40},
    {1200, 2450, 5, 59, 340, 0.45},
    {1400, 3250, 5, 49, 287, 0.50},
    {1600, 7500, 4, 31, 215, 0.55},
    {1800, 9000, 3, 26, 175, 0.60},
    {2000, 60000, 2, 8, 70, 0.65},
    {2200, 200000, 2, 3, 30, 0.70},
    {FULL_STRENGTH_ELO, 1000000, 1, 0, 0, 0.75},
};
constexpr int LEVEL_ROWS = int(sizeof LEVEL_TABLE / sizeof LEVEL_TABLE[0]);

// How far a game's form spreads the temperature: its logarithm's deviation,
// and the most it strays either way.
constexpr double FORM_SPREAD = 0.2;
constexpr double FORM_LIMIT = 2.0;
// Time: an obvious move (the next line this far below) takes this share of
// the average, a close choice up to the most.
constexpr int OBVIOUS_GAP = 200;
constexpr double OBVIOUS_SHARE = 0.45;
constexpr double CLOSE_SHARE = 1.15;
// Never more of the budget than full strength takes on an average move.
constexpr double MOST_OF_BUDGET = 0.8;
// A budget this long is no budget (an open search).
constexpr double OPEN_BUDGET = 1.0e6;
constexpr int WAIT_STEP_MS = 2;

uint64_t option_seed = 0;
uint64_t start_up_seed = 0x5eed;
uint64_t game_number = 0;

uint64_t mix(uint64_t a, uint64_t b) {
    RandomState random = {a ^ (b * 0x9e3779b97f4a7c15ULL)};
    return next_random(random);
}

uint64_t game_seed(uint64_t start_key) {
    return mix(mix(option_seed ? option_seed : start_up_seed, game_number), start_key);
}

double unit_of(uint64_t bits) { return double(bits >> 11) * 0x1.0p-53; }

// The game's start: the first position of the game record.
uint64_t start_key() { return state.key_history[0]; }

// The share of the move's average time this choice takes: less for an
// obvious move, more for a close one, with some spread.
double difficulty_share(const RootLine* lines, int count, double unit) {
    int gap = count > 1 ? lines[0].score - lines[1].score : OBVIOUS_GAP;
    if (gap > OBVIOUS_GAP) gap = OBVIOUS_GAP;
    if (gap < 0) gap = 0;
    const double share = CLOSE_SHARE - (CLOSE_SHARE - OBVIOUS_SHARE) * gap / OBVIOUS_GAP;
    return share * (0.8 + 0.4 * unit);
}

// Whether the side has more than one legal move.
bool has_a_choice(Board& board, Squares& squares, int side, Move prev) {
    Move list[MAX_MOVES];
    const int n = gen_legal_moves(board, squares, list, side, prev);
    const uint64_t key = board[KEY_WORD];
    int legal = 0;
    for (int i = 0; i < n && legal < 2; ++i) {
        if (!make_if_legal(board, squares, list[i], side, prev, key)) continue;
        unmake_move(board, squares, list[i], side, 1, key);
        ++legal;
    }
    return legal > 1;
}

// Waits, listening, until the search has taken `target` seconds, a stop
// arrives or the budget ends.
void take_time(double target) {
    // The node budget stopped the search; a stop asked for meanwhile is
    // raised again by the first poll.
    state.stop_search = 0;
    for (;;) {
        if (search_limits.listening) search_report.poll_input();
        if (state.stop_search) return;
        const double elapsed = seconds_since_start();
        const double end = target < state.time_per_move ? target : state.time_per_move;
        if (elapsed >= end) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_STEP_MS));
    }
}

}  // namespace

LevelPlan level_plan(int elo) {
    if (elo < LEVEL_MIN_ELO) elo = LEVEL_MIN_ELO;
    if (elo > FULL_STRENGTH_ELO) elo = FULL_STRENGTH_ELO;
    int i = 0;
    while (i + 2 < LEVEL_ROWS && elo > LEVEL_TABLE[i + 1].elo) ++i;
    const LevelRow& a = LEVEL_TABLE[i];
    const LevelRow& b = LEVEL_TABLE[i + 1];
    const double f = double(elo - a.elo) / double(b.elo - a.elo);
    LevelPlan plan;
    plan.nodes = uint64_t(std::llround(a.nodes * std::pow(b.nodes / a.nodes, f)));
    plan.lines = int(std::lround(a.lines + f * (b.lines - a.lines)));
    plan.temperature = int(std::lround(a.temperature + f * (b.temperature - a.temperature)));
    plan.loss_cap = int(std::lround(a.loss_cap + f * (b.loss_cap - a.loss_cap)));
    plan.time_share = a.time_share + f * (b.time_share - a.time_share);
    return plan;
}

int skill_level_elo(int skill) {
    if (skill < 0) skill = 0;
    if (skill > SKILL_LEVEL_MAX) skill = SKILL_LEVEL_MAX;
    return LEVEL_MIN_ELO + (FULL_STRENGTH_ELO - LEVEL_MIN_ELO) * skill / SKILL_LEVEL_MAX;
}

int choose_level_line(const int* scores, int count, int temperature, int loss_cap, double unit) {
    if (count <= 1 || temperature <= 0) return 0;
    double weights[MAX_MULTI_PV];
    double total = 0;
    int last = 0;
    for (int i = 0; i < count && i < MAX_MULTI_PV; ++i) {
        const int loss = scores[0] - scores[i];
        if (loss > loss_cap) break;
        weights[i] = std::exp(-double(loss) / temperature);
        total += weights[i];
        last = i;
    }
    double pick = unit * total;
    for (int i = 0; i < last; ++i) {
        if (pick < weights[i]) return i;
        pick -= weights[i];
    }
    return last;
}

void set_level_seed(uint64_t seed) {
    option_seed = seed;
    game_number = 0;
}

void seed_level_games(uint64_t seed) { start_up_seed = seed; }

void begin_level_game() { ++game_number; }

double level_game_form(uint64_t start) {
    RandomState random = {game_seed(start)};
    // A normal deviate (Box-Muller), held to the limit.
    const double u = 1.0 - random_unit(random);
    const double v = random_unit(random);
    double z = std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    if (z > FORM_LIMIT) z = FORM_LIMIT;
    if (z < -FORM_LIMIT) z = -FORM_LIMIT;
    return std::exp(FORM_SPREAD * z);
}

uint64_t level_move_random(uint64_t start, int ply, uint64_t key) {
    return mix(mix(game_seed(start), uint64_t(ply)), key);
}

Move level_search(Board& board, Squares& squares, int side, int max_depth, Move prev, int elo) {
    const LevelPlan plan = level_plan(elo);
    const bool choice = has_a_choice(board, squares, side, prev);

    // The level's search: its budget (or the one asked for, when smaller)
    // and its lines (or more, when more are shown).
    const SearchLimits asked = search_limits;
    int lines = plan.lines > asked.line_count ? plan.lines : asked.line_count;
    if (lines > MAX_MULTI_PV) lines = MAX_MULTI_PV;
    search_limits.line_count = lines;
    search_limits.node_limit =
        asked.node_limit > 0 && asked.node_limit < plan.nodes ? asked.node_limit : plan.nodes;
    Move best = root_search(board, squares, side, max_depth, prev);
    search_limits.line_count = asked.line_count;
    search_limits.node_limit = asked.node_limit;
    // No move, a book move, or not one iteration done.
    if (!best || root_line_count == 0) return best;

    // The choice among the lines the level looks at.
    const uint64_t bits = level_move_random(start_key(), state.game_ply, board[KEY_WORD]);
    int count = root_line_count < plan.lines ? root_line_count : plan.lines;
    int scores[MAX_MULTI_PV];
    for (int i = 0; i < count; ++i) scores[i] = root_lines[i].score;
    const int temperature = int(std::lround(plan.temperature * level_game_form(start_key())));
    const int chosen = choose_level_line(scores, count, temperature, plan.loss_cap, unit_of(bits));

    // Time that looks like thought, except when there is nothing to think of.
    const double budget = state.clock_budget > 0 ? state.clock_budget : state.time_per_move;
    if (choice && budget > 0 && budget < OPEN_BUDGET) {
        double share = plan.time_share * difficulty_share(root_lines, root_line_count, unit_of(mix(bits, 1)));
        if (share > MOST_OF_BUDGET) share = MOST_OF_BUDGET;
        take_time(share * budget);
    }

    // The line played is the last one shown.
    if (chosen > 0) {
        const RootLine line = root_lines[chosen];
        for (int i = chosen; i > 0; --i) root_lines[i] = root_lines[i - 1];
        root_lines[0] = line;
    }
    const RootLine& played = root_lines[0];
    state.elapsed_time = seconds_since_start();
    search_report.iteration(played.depth, played.score, state.node_count, played.move, true);
    search_report.search_ends();
    state.last_score = played.score;
    return played.move;
}
