/*
 * Keeps the one output mode that decides what a search prints, and writes thinking lines and book
 * messages to match it. A caller puts begin_search_output and end_search_output around a search;
 * the second goes back to the print mode, not to the mode before, so pairs do not nest. In
 * analysis mode report_iteration draws on root_lines through lines_shown and line_text. It does
 * not test for the discard or UCI mode, so its caller has to.
 */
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

void line_text(const RootLine& line, char* out, size_t size) {
    size_t length = 0;
    out[0] = 0;
    for (int i = 0; i < line.pv_length; ++i) {
        char text[8];
        move_text(line.pv[i], text);
        int written = std::snprintf(out + length, size - length, "%s%s", i ? " " : "", text);
        // snprintf returns the length the full text needs, so this catches a move that did not
        // fit. The buffer then ends in a cut but terminated text.
        if (written < 0 || length + size_t(written) >= size) break;
        length += size_t(written);
    }
}

// MultiPV 5 with 3 root lines gives 3. With no root lines it still gives 1, so check
// root_line_count before reading root_lines.
int lines_shown() {
    if (output_mode != SEARCH_OUTPUT_UCI && output_mode != SEARCH_OUTPUT_ANALYSIS) return 1;
    int count = state.multi_pv < root_line_count ? state.multi_pv : root_line_count;
    return count > 1 ? count : 1;
}

void report_iteration(int iteration, int score, uint64_t nodes, Move best, bool completed) {
    const long centiseconds = to_whole_number(100 * state.elapsed_time);
    // A root move that failed high, or a search without root lines, takes the short form below
    // with the best move alone.
    if (output_mode == SEARCH_OUTPUT_ANALYSIS && completed && root_line_count > 0) {
        // One line per root line shown, best first, each with its own score.
        const int shown = lines_shown();
        for (int k = 0; k < shown; ++k) {
            char pv[8 * MAX_PV_MOVES];
            line_text(root_lines[k], pv, sizeof pv);
            std::printf("%i %i %i %llu %s\n", iteration, k == 0 ? score : root_lines[k].score, int(centiseconds),
                        static_cast<unsigned long long>(nodes), pv);
        }
        std::fflush(stdout);
        return;
    }
    std::printf("%i %i %i %llu ", iteration, score, int(centiseconds), static_cast<unsigned long long>(nodes));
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
