#include "frontend/search_output.h"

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

std::FILE* protocol_output() { return stdout; }
