#include "frontend/bench.h"

#include <cstdio>
#include <cstring>

#include "frontend/clocks.h"
#include "frontend/engine_state.h"
#include "frontend/position_text.h"
#include "frontend/search_output.h"
#include "search/choose_search.h"
#include "search/root.h"
#include "search/tt.h"

const char* const BENCH_POSITIONS[] = {
    // Openings.
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "rnbqkb1r/ppp1pppp/5n2/3p4/2PP4/8/PP2PPPP/RNBQKBNR w KQkq - 1 3",
    "rnbqk2r/pppp1ppp/4pn2/8/1bPP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4",
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2",
    "rnbqkb1r/pppppp1p/5np1/8/2PP4/2N5/PP2PPPP/R1BQKBNR b KQkq - 1 3",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2N2N2/PPPP1PPP/R1BQK2R w KQkq - 6 5",
    "rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 2",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r1bqkbnr/pp1ppppp/2n5/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    // Middlegames.
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
    "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1",
    "3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - - 0 1",
    "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - - 0 1",
    "rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq - 0 1",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1",
    "2r3k1/pppR1pp1/4p3/4P1P1/5P2/1P4K1/P1P5/8 w - - 0 1",
    "2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 0 11",
    "r2q1rk1/pp2ppbp/2p2np1/6B1/3PP1b1/Q1P2N2/P4PPP/3RKB1R b K - 0 13",
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2PP1N2/PP3PPP/RNBQ1RK1 w - - 1 7",
    "3r1rk1/p1q2pbp/1pn1p1p1/2p1P3/2P2P2/2N1B1P1/PP1Q2BP/3R1RK1 w - - 0 18",
    "r1b1kb1r/pp3ppp/2n1pn2/q1pp4/2PP4/P1N1PN2/1P3PPP/R1BQKB1R w KQkq - 1 7",
    // Endgames.
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
    "8/8/8/4k3/8/8/8/4KQ2 w - - 0 1",
    "8/5k2/8/8/8/8/1R6/4K3 w - - 0 1",
    "2k5/8/8/8/8/8/8/3KBN2 w - - 0 1",
    "r7/5pk1/6p1/8/8/6P1/1R3PK1/8 w - - 0 1",
    "8/8/8/8/5kp1/P7/8/1K1N4 w - - 0 1",
    "6k1/6p1/6Pp/ppp5/3pn2P/1P3K2/1PP2P2/3N4 b - - 0 1",
    "8/P7/8/8/8/8/p7/K1k5 w - - 0 1",
    "8/8/3k4/3p4/3P4/3K4/8/8 w - - 0 1",
    "8/1p4kp/p5p1/3r4/8/P4PP1/1P3K1P/2R5 w - - 0 1",
    "5k2/8/5K2/5P2/8/8/8/8 w - - 0 1",
    "8/8/p1p5/1p5p/1P5p/8/PPP2K1k/8 w - - 0 1",
};
const int BENCH_POSITION_COUNT = int(sizeof BENCH_POSITIONS / sizeof BENCH_POSITIONS[0]);
const int BENCH_DEPTH = 13;
// The frozen search (option Classic) reaches far less deep in the same nodes.
const int CLASSIC_BENCH_DEPTH = 7;

namespace {

// A table of a fixed size keeps the node counts apart from the "memory" and
// Hash settings; it is small so that clearing it before each position is cheap.
constexpr int BENCH_MEMORY_MB = 16;
// Past the book's plies, so that no search asks the book.
constexpr int BENCH_GAME_PLY = 40;
constexpr double BENCH_SECONDS = 1.0e9;

// The game in progress and the engine state, put back after the bench.
EngineState saved_state;
Board saved_board;
Squares saved_squares;

// One fixed-depth search from empty tables; returns its node count.
uint64_t bench_position(int number, const char* fen) {
    char line[LINE_SIZE];
    std::snprintf(line, sizeof line, "setboard %s", fen);
    reset_search_memory();
    forget_every_killer();
    std::memset(state.key_history, 0, sizeof state.key_history);
    if (!setup_position_quiet(line)) {
        std::printf("position %d: not a position\n", number);
        return 0;
    }
    state.game_ply = BENCH_GAME_PLY;
    state.last_move = 0;
    record_key(BENCH_GAME_PLY, game_board[KEY_WORD]);
    state.time_per_move = BENCH_SECONDS;
    begin_search_output(SEARCH_OUTPUT_DISCARD);
    Move best = search_move(game_board, game_squares, state.side_to_move, state.classic ? CLASSIC_BENCH_DEPTH : BENCH_DEPTH, 0);
    end_search_output();
    char text[8] = "none";
    if (best != 0) move_text(best, text);
    std::printf("position %d: nodes %llu move %s\n", number, static_cast<unsigned long long>(state.node_count), text);
    std::fflush(stdout);
    return state.node_count;
}

}  // namespace

void run_bench(bool summary_line) {
    saved_state = state;
    saved_board = game_board;
    saved_squares = game_squares;
    // No input is read during the bench, so that nothing can cut a search short.
    state.uci_mode = 0;
    // Helper threads would make the node counts vary from run to run.
    state.search_threads = 1;
    // The positions are standard chess whatever the game is.
    state.chess960 = 0;
    set_search_memory(BENCH_MEMORY_MB);
    unsigned long long total_nodes = 0;
    int32_t start = millisecond_clock();
    for (int i = 0; i < BENCH_POSITION_COUNT; ++i) total_nodes += bench_position(i + 1, BENCH_POSITIONS[i]);
    long long elapsed = int32_t(uint32_t(millisecond_clock()) - uint32_t(start));
    unsigned long long nps = elapsed > 0 ? total_nodes * 1000ULL / (unsigned long long)(elapsed) : 0;
    std::printf("Nodes: %llu\n", total_nodes);
    std::printf("NPS: %llu\n", nps);
    if (summary_line) std::printf("%llu nodes %llu nps\n", total_nodes, nps);
    std::fflush(stdout);
    set_search_memory(saved_state.memory_mb);
    state = saved_state;
    game_board = saved_board;
    game_squares = saved_squares;
}
