// Perft benchmark: times the move-path count of a few positions.
#include <chrono>
#include <cstdio>

#include "board/attacks.h"
#include "board/perft.h"
#include "frontend/engine_state.h"
#include "frontend/position_text.h"

namespace {

struct BenchCase {
    const char* line;
    int depth;
};

const BenchCase CASES[] = {
    {"setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6},
    {"setboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4},
    {"setboard 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5},
};

}  // namespace

int main(int argc, char**) {
    init_attack_tables();
    init_leaper_tables();
    // With any argument only the start position is timed.
    int cases = argc > 1 ? 1 : int(sizeof(CASES) / sizeof(CASES[0]));
    for (int i = 0; i < cases; ++i) {
        setup_position_quiet(CASES[i].line);
        auto start = std::chrono::steady_clock::now();
        uint64_t nodes = perft_count(game_board, game_squares, state.side_to_move, CASES[i].depth, 0);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s depth %d: %llu nodes, %.3f s, %.0f nodes/s\n", CASES[i].line + 9, CASES[i].depth,
                    (unsigned long long)nodes, seconds, seconds > 0 ? double(nodes) / seconds : 0.0);
    }
    return 0;
}
