// The net's accumulators in the default search: moves made and taken back as the
// node search does (make_if_legal, unmake_move, a null move that only
// changes the key), with each thread's accumulator of a ply brought up to
// date only when its node is evaluated. After every move the sums equal a
// refresh of the board, on every instruction set.
#include <gtest/gtest.h>

#include <cstring>

#include "board/keys.h"
#include "eval/nnue/network.h"
#include "search/net_stack.h"
#include "test_support.h"

namespace {

struct SearchNetCase {
    const char* fen;
    const char* prev;  // the double step before the position, or ""
    bool chess960;
};

// Captures, both castlings of both sides (standard and Chess960, with the
// king staying, king and rook changing squares, the rook's home inside),
// en passant, promotions with and without capture.
const SearchNetCase CASES[] = {
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "", false},
    {"r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R b KQkq - 0 1", "", false},
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "f7f5", false},
    {"1n2k2r/P5P1/8/8/8/8/1p4p1/R3K1N1 b Qk - 0 1", "", false},
    {"r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", "", true},
    {"1r3kr1/6p1/8/8/8/8/6P1/1R3KR1 w GBgb - 0 1", "", true},
    {"2rk3r/2p5/8/8/8/8/2P5/2RK3R b HChc - 0 1", "", true},
    {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", "", true},
};

Move previous_move(const char* text) {
    if (!*text) return 0;
    int from = (text[0] - 'a') + 8 * (text[1] - '1');
    int to = (text[2] - 'a') + 8 * (text[3] - '1');
    return pack_move(from, to, to, PAWN, PAWN, EMPTY, 0);
}

// The kinds of move the walk has gone through.
struct Seen {
    int castlings = 0;
    int castlings_960 = 0;
    int en_passant = 0;
    int capture_promotions = 0;
    int null_moves = 0;
    int checked = 0;
};

NetStack stack;

struct Walk {
    Board board;
    Squares squares;
    uint64_t random;
    Seen seen;
    bool failed = false;

    // Every node is evaluated at random or not, as nodes cut off by the
    // table or by pruning never are; the sums checked are those of the
    // nodes that are.
    void visit(int side, Move prev, int ply, int depth) {
        if (failed) return;
        if (next_random(random) % 3 != 0) {
            const Accumulator& sums = net_stack_sums(stack, ply, side);
            Accumulator fresh;
            nnue_refresh(fresh, board);
            ++seen.checked;
            if (std::memcmp(&sums, &fresh, sizeof fresh) != 0) {
                ADD_FAILURE() << "sums differ at ply " << ply << " after move " << std::hex << prev;
                failed = true;
                return;
            }
        }
        if (depth == 0) return;
        const uint64_t key = board[KEY_WORD];
        // A null move, as the node search makes it.
        if (ply > 0 && prev != 0 && !in_check(board, side) && next_random(random) % 2 == 0) {
            null_move_key(board, side, prev);
            net_stack_push(stack, ply, 0);
            ++seen.null_moves;
            visit(!side, 0, ply + 1, depth - 1);
            board[KEY_WORD] = key;
        }
        Move list[MAX_MOVES];
        const int n = gen_legal_moves(board, squares, list, side, prev);
        for (int i = 0; i < n; ++i) {
            const Move m = list[i];
            const bool special = move_captured(m) != EMPTY || move_new_piece(m) != move_piece(m) || is_castling(m);
            // All special moves at the first two plies, a few quiet ones.
            if (!(special && ply < 2) && next_random(random) % 6 != 0) continue;
            if (!make_if_legal(board, squares, m, side, prev, key)) continue;
            if (is_castling_960(m)) ++seen.castlings_960;
            else if (is_castling(m)) ++seen.castlings;
            if (move_piece(m) == PAWN && move_captured(m) == PAWN && move_cap_square(m) != move_to(m)) ++seen.en_passant;
            if (move_new_piece(m) != move_piece(m) && move_captured(m) != EMPTY) ++seen.capture_promotions;
            net_stack_push(stack, ply, m);
            visit(!side, m, ply + 1, depth - 1);
            unmake_move(board, squares, m, side, 1, key);
            if (failed) return;
        }
    }
};

TEST(SearchNet, LazyPlyAccumulatorsEqualRefreshAlongTheSearchPath) {
    init_tables();
    nnue_use_builtin();
    const int chosen = nnue_simd_path;
    Seen total;
    for (int path = 0; path < NNUE_PATH_COUNT; ++path) {
        if (!nnue_path_available(path)) continue;
        nnue_simd_path = path;
        for (const SearchNetCase& c : CASES) {
            state.chess960 = c.chess960;
            set_fen(c.fen);
            state.chess960 = 0;
            Walk walk{game_board, game_squares, 0x2545f4914f6cdd1dULL};
            net_stack_root(stack, walk.board);
            walk.visit(state.side_to_move, previous_move(c.prev), 0, 4);
            EXPECT_FALSE(walk.failed) << nnue_path_name(path) << " " << c.fen;
            EXPECT_GT(walk.seen.checked, 100) << c.fen;
            total.castlings += walk.seen.castlings;
            total.castlings_960 += walk.seen.castlings_960;
            total.en_passant += walk.seen.en_passant;
            total.capture_promotions += walk.seen.capture_promotions;
            total.null_moves += walk.seen.null_moves;
        }
    }
    nnue_simd_path = chosen;
    // The table holds every kind of move the update must know.
    EXPECT_GT(total.castlings, 0);
    EXPECT_GT(total.castlings_960, 0);
    EXPECT_GT(total.en_passant, 0);
    EXPECT_GT(total.capture_promotions, 0);
    EXPECT_GT(total.null_moves, 0);
}

}  // namespace
