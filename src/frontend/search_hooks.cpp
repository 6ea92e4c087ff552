// The front end's answers to the search's report hooks: the output mode
// picks the printer (CECP lines, UCI "info" lines, nothing), and the input
// reader listens.
#include <cstdio>

#include "frontend/input_poll.h"
#include "frontend/search_output.h"
#include "frontend/uci.h"
#include "search/search_report.h"

namespace {

void begin_iterations() {
    if (search_output_mode() == SEARCH_OUTPUT_PRINT) std::printf("depth score time nodes move\n");
    if (search_output_mode() == SEARCH_OUTPUT_UCI) report_uci_progress(true);
}

// At the clock checks of a search that listens: a UCI search also tells
// where it stands, once a second.
void poll_search_input() {
    if (search_output_mode() == SEARCH_OUTPUT_UCI) report_uci_progress(false);
    poll_input_during_search();
}

void report_search_iteration(int iteration, int score, uint64_t nodes, Move best, bool completed) {
    switch (search_output_mode()) {
    case SEARCH_OUTPUT_DISCARD:
        return;
    case SEARCH_OUTPUT_UCI:
        report_uci_iteration(iteration, score, nodes, best, completed);
        return;
    default:
        report_iteration(iteration, score, nodes, best, completed);
    }
}

void end_search() { std::fflush(stdout); }

}  // namespace

extern const SearchReport search_report = {report_book_probe, begin_iterations, report_search_iteration, end_search,
                                           poll_search_input};
