#include "frontend/search_output.h"

#include "frontend/engine_state.h"
#include "frontend/position_text.h"
#include "search/root.h"

static int output_mode = SEARCH_OUTPUT_PRINT;

void begin_search_output(int mode) {
    std::fflush(stdout);
    output_mode = mode;
}

void end_search_output() {
    output_mode = SEARCH_OUTPUT_PRINT;
    std::fflush(stdout);
}

int search_output_mode() { return output_mode; }

void principal_variation_text(Move best, char* out, size_t size, int* plies, bool* mates) {
    Move moves[MAX_PV_MOVES];
    int count = principal_variation(game_board, game_squares, state.side_to_move, state.last_move, best, moves,
                                    MAX_PV_MOVES, mates);
    size_t length = 0;
    out[0] = 0;
    for (int i = 0; i < count; ++i) {
        char text[8];
        move_text(moves[i], text);
        int written = std::snprintf(out + length, size - length, "%s%s", i ? " " : "", text);
        if (written < 0 || length + size_t(written) >= size) break;
        length += size_t(written);
    }
    *plies = count;
}

void report_iteration(int iteration, int score, uint32_t nodes, Move best, bool completed) {
    std::printf("%i %i %i %lu ", iteration, score, int(to_whole_number(100 * state.elapsed_time)),
                static_cast<unsigned long>(nodes));
    if (output_mode == SEARCH_OUTPUT_ANALYSIS && completed) {
        char pv[8 * MAX_PV_MOVES];
        int plies = 0;
        bool mates = false;
        principal_variation_text(best, pv, sizeof pv, &plies, &mates);
        std::printf("%s\n", pv);
        std::fflush(stdout);
        return;
    }
    print_move_text(best);
}

void report_book_probe(const BookProbe& probe) {
    switch (probe.finding) {
    case BOOK_NO_FILE:
        if (output_mode == SEARCH_OUTPUT_PRINT) std::printf("# no book.bin found\n");
        std::fflush(stdout);
        break;
    case BOOK_NO_ENTRY:
        if (output_mode == SEARCH_OUTPUT_PRINT)
            std::printf("# No Scuh Book-KEY: %llu\n", static_cast<unsigned long long>(probe.key));
        std::fflush(stdout);
        break;
    case BOOK_MOVE:
        if (output_mode == SEARCH_OUTPUT_PRINT) {
            std::printf("# Bookmove:");
            print_move(probe.move);
        }
        break;
    default:
        break;
    }
}

Move probe_book(int side, Move prev) {
    BookProbe probe = look_up_book(side, prev);
    report_book_probe(probe);
    return probe.move & MOVE_CORE_MASK;
}

std::FILE* protocol_output() { return stdout; }
