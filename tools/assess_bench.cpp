// The evaluation's benchmark: a fixed set of positions (the bench positions
// and short random continuations of them), a checksum of their scores and,
// unless "checksum" is given, the calls per second. The checksum is the same
// in every build: the 32-bit and 64-bit ones must print the same line.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "eval/assess.h"
#include "frontend/bench.h"
#include "frontend/engine_state.h"
#include "frontend/position_text.h"

namespace {

constexpr int MAX_POSITIONS = 4096;
constexpr int WALKS_PER_POSITION = 24;
constexpr int WALK_PLIES = 24;

struct Position {
    Board board;
    int side;
};

Position positions[MAX_POSITIONS];
PawnCache cache;

uint64_t next_random(uint64_t& seed) {
    seed ^= seed >> 12;
    seed ^= seed << 25;
    seed ^= seed >> 27;
    return seed * 0x2545f4914f6cdd1dULL;
}

// Every position of a few random walks from each bench position.
int collect_positions() {
    int count = 0;
    uint64_t seed = 0x5eed0fa55e55ULL;
    for (int p = 0; p < BENCH_POSITION_COUNT; ++p) {
        for (int walk = 0; walk < WALKS_PER_POSITION; ++walk) {
            setup_position_quiet(("setboard " + std::string(BENCH_POSITIONS[p])).c_str());
            Board board = game_board;
            Squares squares = game_squares;
            int side = state.side_to_move;
            Move prev = 0;
            for (int ply = 0; ply < WALK_PLIES && count < MAX_POSITIONS; ++ply) {
                positions[count++] = {board, side};
                Move list[MAX_MOVES];
                const int n = gen_legal_moves(board, squares, list, side, prev);
                if (n == 0) break;
                const Move m = list[next_random(seed) % uint64_t(n)];
                make_move(board, squares, m, side, 1, prev);
                prev = m;
                side = !side;
            }
        }
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    init_attack_tables();
    init_leaper_tables();
    const bool checksum_only = argc > 1 && std::strcmp(argv[1], "checksum") == 0;
    const int count = collect_positions();

    uint64_t checksum = 0;
    long long total = 0;
    for (int i = 0; i < count; ++i) {
        const int score = assess(positions[i].board, positions[i].side, cache);
        checksum = checksum * 0x100000001b3ULL ^ uint64_t(uint32_t(score));
        total += score < 0 ? -score : score;
    }
    std::printf("positions %d checksum %016llx mean |score| %lld\n", count, (unsigned long long)checksum,
                total / (count ? count : 1));
    if (checksum_only) return 0;

    constexpr int ROUNDS = 500;
    volatile int sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < ROUNDS; ++round) {
        for (int i = 0; i < count; ++i) sink = sink + assess(positions[i].board, positions[i].side, cache);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double calls = double(ROUNDS) * count;
    std::printf("%.0f calls in %.3f s: %.0f calls/s, %.1f ns per call\n", calls, seconds, calls / seconds,
                seconds * 1e9 / calls);
    return 0;
}
