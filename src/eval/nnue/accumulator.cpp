// The accumulator's refresh and updates, and the net's output, on the
// instruction set chosen at start-up.
#include "eval/nnue/accumulator.h"

#include "eval/nnue/simd.h"

int nnue_simd_path = NNUE_PATH_SCALAR;

namespace {

// The most columns a move adds or takes away in one view: a castling moves
// two men, a capture takes one more away.
constexpr int MAX_CHANGED = 2;

struct ColumnChange {
    const int16_t* adds[2][MAX_CHANGED];
    const int16_t* subs[2][MAX_CHANGED];
    int add_count = 0;
    int sub_count = 0;
};

inline const int16_t* column(int perspective, int colour, int kind, int square) {
    return nnue_network.feature_weights[nnue_feature(perspective, colour, kind, square)];
}

inline void add_man(ColumnChange& change, int colour, int kind, int square) {
    for (int p = 0; p < 2; ++p) change.adds[p][change.add_count] = column(p, colour, kind, square);
    ++change.add_count;
}

inline void remove_man(ColumnChange& change, int colour, int kind, int square) {
    for (int p = 0; p < 2; ++p) change.subs[p][change.sub_count] = column(p, colour, kind, square);
    ++change.sub_count;
}

// The men move m of `side` takes away and puts down; false for a word that
// make_move leaves unplayed.
inline bool move_change(ColumnChange& change, Move m, int side) {
    const int from = move_from(m);
    const int to = move_to(m);
    const int piece = move_piece(m);
    const int new_piece = move_new_piece(m);
    const int captured = move_captured(m);
    if (!is_capture_kind(piece) || !is_capture_kind(new_piece)) return false;
    remove_man(change, side, piece, from);
    add_man(change, side, new_piece, to);
    if (is_capture_kind(captured)) remove_man(change, !side, captured, move_cap_square(m));
    // Castling moves the rook too: in Chess960 the move word names its
    // home (the square in front of it is the capture square, captured is
    // EMPTY); in standard chess castling is the king's two-file move from
    // its home square.
    if (piece == KING && is_castling_960(m)) {
        remove_man(change, side, ROOK, castle_rook_from(m));
        add_man(change, side, ROOK, castle_rook_to(m));
    } else if (piece == KING && (from == 4 || from == 60)) {
        if (to - from == 2) {
            remove_man(change, side, ROOK, from + 3);
            add_man(change, side, ROOK, to - 1);
        } else if (to - from == -2) {
            remove_man(change, side, ROOK, from - 4);
            add_man(change, side, ROOK, to + 1);
        }
    }
    return true;
}

inline void apply_columns(const int16_t* src, int16_t* dst, const int16_t* const* adds, int add_count,
                          const int16_t* const* subs, int sub_count) {
    switch (nnue_simd_path) {
        case NNUE_PATH_AVX2:
            columns_avx2(src, dst, adds, add_count, subs, sub_count);
            break;
        case NNUE_PATH_SSE2:
            columns_sse2(src, dst, adds, add_count, subs, sub_count);
            break;
        default:
            columns_scalar(src, dst, adds, add_count, subs, sub_count);
            break;
    }
}

}  // namespace

void nnue_refresh(Accumulator& acc, const Board& board) {
    // Every man's column in one pass over the sums of each view.
    const int16_t* columns[2][64];
    int count = 0;
    for (int colour = 0; colour < 2; ++colour) {
        for (int kind = PAWN; kind <= KING; ++kind) {
            for (uint64_t men = board[colour] & board[kind]; men && count < 64; men &= men - 1, ++count) {
                for (int p = 0; p < 2; ++p) columns[p][count] = column(p, colour, kind, bit_scan(men));
            }
        }
    }
    for (int p = 0; p < 2; ++p) apply_columns(nnue_network.hidden_bias, acc.sums[p], columns[p], count, nullptr, 0);
}

void nnue_update(const Accumulator& before, Accumulator& after, Move m, int side) {
    ColumnChange change;
    if (!move_change(change, m, side)) {
        if (&before != &after) after = before;
        return;
    }
    for (int p = 0; p < 2; ++p)
        apply_columns(before.sums[p], after.sums[p], change.adds[p], change.add_count, change.subs[p],
                      change.sub_count);
}

void nnue_undo(Accumulator& acc, Move m, int side) {
    ColumnChange change;
    if (!move_change(change, m, side)) return;
    for (int p = 0; p < 2; ++p)
        apply_columns(acc.sums[p], acc.sums[p], change.subs[p], change.sub_count, change.adds[p],
                      change.add_count);
}

int nnue_evaluate(const Accumulator& acc, int side_to_move) {
    const int16_t* us = acc.sums[side_to_move];
    const int16_t* them = acc.sums[!side_to_move];
    const int16_t* w_us = nnue_network.output_weights[0];
    const int16_t* w_them = nnue_network.output_weights[1];
    int32_t sum;
    switch (nnue_simd_path) {
        case NNUE_PATH_AVX2:
            sum = output_avx2(us, them, w_us, w_them);
            break;
        case NNUE_PATH_SSE2:
            sum = output_sse2(us, them, w_us, w_them);
            break;
        default:
            sum = output_scalar(us, them, w_us, w_them);
            break;
    }
    // From QA^2 * QB units to QA * QB, then to centipawns.
    int64_t output = int64_t(sum / NNUE_QA) + nnue_network.output_bias;
    return int(output * NNUE_SCALE / (NNUE_QA * NNUE_QB));
}

bool nnue_path_available(int path) {
    switch (path) {
        case NNUE_PATH_SCALAR:
            return true;
        case NNUE_PATH_SSE2:
            return sse2_built();
        case NNUE_PATH_AVX2:
#if defined(__x86_64__) || defined(__i386__)
            __builtin_cpu_init();
            return avx2_built() && __builtin_cpu_supports("avx2");
#else
            return false;
#endif
        default:
            return false;
    }
}

const char* nnue_path_name(int path) {
    static const char* const NAMES[NNUE_PATH_COUNT] = {"scalar", "sse2", "avx2"};
    return path >= 0 && path < NNUE_PATH_COUNT ? NAMES[path] : "none";
}

int nnue_best_path() {
    for (int path = NNUE_PATH_COUNT - 1; path > 0; --path) {
        if (nnue_path_available(path)) return path;
    }
    return NNUE_PATH_SCALAR;
}
