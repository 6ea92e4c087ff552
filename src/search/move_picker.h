// The staged move order of the default search: the table's move, then
// the captures that do not lose material (most valuable victim first, the
// capture history breaking ties), the quiet moves by history (promotions,
// killers and the counter move first), and last the losing captures. Each
// stage generates its moves only when it is reached; the captures are
// generated and tested by exchange once, the losing ones kept for the end.
#pragma once

#include "board/movegen.h"
#include "board/see.h"
#include "search/classic/move_scores.h"
#include "search/history.h"

enum PickStage {
    PICK_TT,
    PICK_GEN_CAPTURES,
    PICK_GOOD_CAPTURES,
    PICK_GEN_QUIETS,
    PICK_QUIETS,
    PICK_LOAD_BAD_CAPTURES,
    PICK_BAD_CAPTURES,
    PICK_DONE,
};

constexpr int PROMOTION_ORDER = 1 << 22;
constexpr int KILLER_ORDER = 1 << 21;
constexpr int COUNTER_ORDER = 1 << 20;

struct MovePicker {
    Move tt_move;
    Move killer1;
    Move killer2;
    Move counter;
    int stage;
    // Set by the search once the remaining quiet moves are not worth trying.
    bool skip_quiets;
    // The quiescence search outside check: captures only.
    bool captures_only;
    int count;
    int index;
    Move moves[MAX_MOVES];
    int scores[MAX_MOVES];
    // The captures as generated, and which of them lose material (known
    // once the good-capture stage has tested them).
    int capture_count;
    Move captures[MAX_MOVES];
    bool losing[MAX_MOVES];
};

inline void begin_picker(MovePicker& p, Move tt_move, Move killer1, Move killer2, Move counter, bool captures_only) {
    p.tt_move = tt_move & MOVE_CORE_MASK ? tt_move : 0;
    if (captures_only && p.tt_move && move_captured(p.tt_move) == EMPTY) p.tt_move = 0;
    p.killer1 = killer1 & MOVE_CORE_MASK;
    p.killer2 = killer2 & MOVE_CORE_MASK;
    p.counter = counter & MOVE_CORE_MASK;
    p.stage = PICK_TT;
    p.skip_quiets = false;
    p.captures_only = captures_only;
    p.count = 0;
    p.index = 0;
}

// The best remaining move of the list (index on), brought to the front.
inline Move take_best(MovePicker& p) {
    int best = p.index;
    for (int j = p.index + 1; j < p.count; ++j) {
        if (p.scores[j] > p.scores[best]) best = j;
    }
    Move m = p.moves[best];
    int s = p.scores[best];
    p.moves[best] = p.moves[p.index];
    p.scores[best] = p.scores[p.index];
    p.moves[p.index] = m;
    p.scores[p.index] = s;
    ++p.index;
    return m;
}

// The captures of the position as generated, kept for the last stage.
inline void generate_captures(MovePicker& p, Board& board, Squares& squares, int side, Move prev) {
    p.capture_count = gen_captures(board, squares, p.captures, side, prev);
}

// The kept captures, scored by the histories as they stand now, as the list
// to take from; a capture's generation index rides in its order-score bits
// so that its exchange verdict is found again.
inline void load_captures(MovePicker& p, const HistoryTables& h, int side) {
    p.count = p.capture_count;
    p.index = 0;
    for (int i = 0; i < p.count; ++i) {
        p.moves[i] = set_order_score(p.captures[i], i);
        p.scores[i] = capture_order(h, side, p.captures[i]);
    }
}

inline Move kept_capture(const MovePicker& p, Move m) { return p.captures[move_order_score(m)]; }
inline bool& kept_losing(MovePicker& p, Move m) { return p.losing[move_order_score(m)]; }

inline bool is_tt_move(const MovePicker& p, Move m) { return (m & MOVE_CORE_MASK) == (p.tt_move & MOVE_CORE_MASK); }

// The next move to try (pseudo-legal: the caller makes it and tests that
// the king is safe), or 0 when none is left; `here` is the node's ply
// record, whose predecessors give the continuation histories.
inline Move next_move(MovePicker& p, const HistoryTables& h, const PlyRecord* here, Board& board, Squares& squares,
                      int side, Move prev) {
    for (;;) {
        switch (p.stage) {
        case PICK_TT:
            p.stage = PICK_GEN_CAPTURES;
            if (p.tt_move) return p.tt_move;
            break;
        case PICK_GEN_CAPTURES:
            generate_captures(p, board, squares, side, prev);
            load_captures(p, h, side);
            p.stage = PICK_GOOD_CAPTURES;
            break;
        case PICK_GOOD_CAPTURES:
            while (p.index < p.count) {
                const Move word = take_best(p);
                const Move m = kept_capture(p, word);
                if (is_tt_move(p, m)) continue;
                // Losing captures wait for the last stage.
                bool& losing = kept_losing(p, word);
                losing = !see_at_least(board, m, side, 0);
                if (losing) continue;
                return m;
            }
            p.stage = p.captures_only ? PICK_DONE : PICK_GEN_QUIETS;
            break;
        case PICK_GEN_QUIETS:
            p.stage = PICK_LOAD_BAD_CAPTURES;
            if (p.skip_quiets) break;
            p.count = gen_quiet_moves(board, squares, p.moves, side, prev);
            // The quiet words carry the frozen search's placement scores: the
            // reductions below compare whole words with the killers and the
            // counter move, and so lessen them only for a word scored 0.
            score_quiet_moves_by_placement(p.moves, p.count, side);
            p.index = 0;
            for (int i = 0; i < p.count; ++i) {
                const Move m = p.moves[i];
                const uint64_t core = m & MOVE_CORE_MASK;
                int s;
                if (move_new_piece(m) != move_piece(m)) s = PROMOTION_ORDER;
                else if (core == p.killer1) s = KILLER_ORDER + 1;
                else if (core == p.killer2) s = KILLER_ORDER;
                else if (core == p.counter) s = COUNTER_ORDER;
                else s = quiet_history_score(h, here, side, m);
                p.scores[i] = s;
            }
            p.stage = PICK_QUIETS;
            break;
        case PICK_QUIETS:
            while (p.index < p.count && !p.skip_quiets) {
                Move m = take_best(p);
                if (is_tt_move(p, m)) continue;
                return m;
            }
            p.stage = PICK_LOAD_BAD_CAPTURES;
            break;
        case PICK_LOAD_BAD_CAPTURES:
            // The losing captures in the order the histories give them now.
            load_captures(p, h, side);
            p.stage = PICK_BAD_CAPTURES;
            break;
        case PICK_BAD_CAPTURES:
            while (p.index < p.count) {
                const Move word = take_best(p);
                const Move m = kept_capture(p, word);
                if (is_tt_move(p, m) || !kept_losing(p, word)) continue;
                return m;
            }
            p.stage = PICK_DONE;
            break;
        default:
            return 0;
        }
    }
}
