// Small helpers shared by the unit tests: table set-up, positions from FEN,
// and reproducible random games.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>

#include "board/attacks.h"
#include "board/keys.h"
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

// Sets up a board that "setboard" refuses (a pawn on the first or last
// rank, the side that is not to move in check), for the tests of what the
// lower layers do with any board: placement, side and castling letters of
// the FEN; no en passant square, no previous move.
inline void set_any_board(const std::string& fen) {
    init_tables();
    std::istringstream in(fen);
    std::string placement, side_field, castling;
    in >> placement >> side_field >> castling;
    Board board{};
    Squares squares;
    squares.fill(EMPTY);
    int rank = 7, file = 0;
    for (char c : placement) {
        if (c == '/') {
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else if (file < 8 && rank >= 0) {
            const char* letters = "pnbrqk";
            const char* found = std::strchr(letters, std::tolower(static_cast<unsigned char>(c)));
            ASSERT_TRUE(found != nullptr && *found) << fen;
            int kind = PAWN + int(found - letters);
            int square = make_square(file++, rank);
            board[std::islower(static_cast<unsigned char>(c)) ? BLACK : WHITE] |= square_mask[square];
            board[kind] |= square_mask[square];
            squares[square] = uint64_t(kind);
        }
    }
    for (char c : castling) {
        if (c == 'K') board[CASTLE_WORD] |= CASTLE_WHITE_SHORT;
        if (c == 'Q') board[CASTLE_WORD] |= CASTLE_WHITE_LONG;
        if (c == 'k') board[CASTLE_WORD] |= CASTLE_BLACK_SHORT;
        if (c == 'q') board[CASTLE_WORD] |= CASTLE_BLACK_LONG;
    }
    int side = side_field == "b" ? BLACK : WHITE;
    board[KEY_WORD] = compute_key(board, side, 0);
    game_board = board;
    game_squares = squares;
    state.side_to_move = side;
    state.last_move = 0;
    state.setboard_en_passant = 64;
    state.irreversible_ply = 0;
    record_key(state.game_ply, board[KEY_WORD]);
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
