// Invariant checks shared by the fuzz targets. A broken invariant prints what
// broke to stderr and aborts, so that libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/keys.h"
#include "board/types.h"

#define FUZZ_CHECK(cond, ...)                                                      \
    do {                                                                           \
        if (!(cond)) {                                                             \
            std::fprintf(stderr, "fuzz invariant broken (%s:%d): %s\n", __FILE__, \
                         __LINE__, #cond);                                         \
            std::fprintf(stderr, "  " __VA_ARGS__);                                \
            std::fprintf(stderr, "\n");                                            \
            std::abort();                                                          \
        }                                                                          \
    } while (0)

// Board words agree with each other and with the Squares array: colour sets
// disjoint, kind sets disjoint, their unions equal, every square's entry the
// kind whose set holds it (EMPTY when none), words 8 and 11 zero but on a
// Chess960 board, only the four castling bits in word 9.
inline void check_board_consistent(const Board& board, const Squares& squares, const char* where) {
    FUZZ_CHECK((board[WHITE] & board[BLACK]) == 0, "%s: colour sets overlap", where);
    uint64_t kinds = 0;
    for (int k = PAWN; k <= KING; ++k) {
        FUZZ_CHECK((kinds & board[k]) == 0, "%s: kind set %d overlaps another kind", where, k);
        kinds |= board[k];
    }
    FUZZ_CHECK(kinds == (board[WHITE] | board[BLACK]), "%s: kind sets %llx != colour sets %llx", where,
               (unsigned long long)kinds, (unsigned long long)(board[WHITE] | board[BLACK]));
    // Words 8 and 11 hold the castling layout of a Chess960 board (marked
    // in bit 63 of word 11; bytes 0 to 5 of it name squares), nothing else.
    if (board[CASTLE_HOMES_WORD] & CHESS960_MARK) {
        FUZZ_CHECK((board[CASTLE_HOMES_WORD] & ~CHESS960_MARK & ~0x3f3f3f3f3f3fULL) == 0, "%s: word 11 %llx", where,
                   (unsigned long long)board[CASTLE_HOMES_WORD]);
    } else {
        FUZZ_CHECK(board[8] == 0 && board[11] == 0, "%s: word 8 or 11 written", where);
    }
    FUZZ_CHECK((board[CASTLE_WORD] & ~uint64_t(15)) == 0, "%s: castle word %llx", where,
               (unsigned long long)board[CASTLE_WORD]);
    for (int s = 0; s < 64; ++s) {
        uint64_t bit = uint64_t(1) << s;
        uint64_t kind = squares[s];
        if (kind == EMPTY) {
            FUZZ_CHECK((kinds & bit) == 0, "%s: square %d empty in Squares but occupied in Board", where, s);
        } else {
            FUZZ_CHECK(kind >= PAWN && kind <= KING, "%s: square %d holds kind %llu", where, s,
                       (unsigned long long)kind);
            FUZZ_CHECK((board[kind] & bit) != 0, "%s: square %d kind %llu missing from its kind set", where, s,
                       (unsigned long long)kind);
        }
    }
}

// The key word is the full key of the position, allowing for the en passant
// file that a set-up position may carry.
inline bool key_matches(const Board& board, int side, Move prev) {
    uint64_t full = compute_key(board, side, prev);
    uint64_t diff = board[KEY_WORD] ^ full;
    if (diff == 0) return true;
    for (int file = 0; file < 8; ++file)
        if (diff == POLYGLOT_RANDOM[RANDOM_EN_PASSANT + file]) return true;
    return false;
}

inline bool squares_all_zero(const Squares& squares) {
    for (uint64_t kind : squares)
        if (kind != 0) return false;
    return true;
}

inline bool board_all_zero(const Board& board) {
    for (uint64_t word : board)
        if (word != 0) return false;
    return true;
}
