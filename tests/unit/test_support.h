// Small helpers shared by the unit tests: table set-up, positions from FEN,
// and reproducible random games.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "frontend/engine_state.h"
#include "frontend/position_text.h"

inline void init_tables() {
    static bool ready = false;
    if (ready) return;
    init_attack_tables();
    init_leaper_tables();
    ready = true;
}

// Sets up the game position from a FEN (with or without the two counters).
inline void set_fen(const std::string& fen) {
    init_tables();
    ASSERT_TRUE(setup_position_quiet(("setboard " + fen).c_str())) << fen;
}

inline const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Some positions full of castling, en passant, promotion and pin situations.
inline const char* const SAMPLE_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
};

// xorshift64*: the same games on every run.
inline uint64_t next_random(uint64_t& seed) {
    seed ^= seed >> 12;
    seed ^= seed << 25;
    seed ^= seed >> 27;
    return seed * 0x2545f4914f6cdd1dULL;
}

// Plays up to `plies` random legal moves on the game position, with the key
// kept, calling visit(side, previous move) before each move and once at the
// end. Returns the side to move at the end.
template <typename Visit>
int random_game(uint64_t seed, int plies, Visit visit) {
    int side = state.side_to_move;
    Move prev = 0;
    for (int ply = 0; ply < plies; ++ply) {
        visit(side, prev);
        Move list[MAX_MOVES];
        int n = gen_legal_moves(game_board, game_squares, list, side, prev);
        if (n == 0) return side;
        Move m = list[next_random(seed) % uint64_t(n)];
        make_move(game_board, game_squares, m, side, 1, prev);
        prev = m;
        side = !side;
    }
    visit(side, prev);
    return side;
}
