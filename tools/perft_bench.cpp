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

template <typename Count>
void time_case(const char* label, const BenchCase& c, int depth, Count count) {
    setup_position_quiet(c.line);
    auto start = std::chrono::steady_clock::now();
    uint64_t nodes = count(depth);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %s depth %d: %llu nodes, %.3f s, %.0f nodes/s\n", label, c.line + 9, depth,
                (unsigned long long)nodes, seconds, seconds > 0 ? double(nodes) / seconds : 0.0);
}

}  // namespace

int main(int argc, char**) {
    init_attack_tables();
    init_leaper_tables();
    // With any argument only the start position is timed.
    int cases = argc > 1 ? 1 : int(sizeof(CASES) / sizeof(CASES[0]));
    for (int i = 0; i < cases; ++i) {
        time_case("perft", CASES[i], CASES[i].depth, [](int depth) {
            return perft_count(game_board, game_squares, state.side_to_move, depth, 0);
        });
    }
    // The generator's scored, sorted lists with a make and unmake of every
    // move: what the search's root, internal iterative deepening and mate test
    // pay per list.
    for (int i = 0; i < cases; ++i) {
        time_case("gen_legal_moves", CASES[i], CASES[i].depth - 1,
                  [](int depth) { return perft_count_by_generator(game_board, game_squares, state.side_to_move, depth, 0); });
    }
    return 0;
}
