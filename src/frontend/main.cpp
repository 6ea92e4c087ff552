// Entry point: prepare the process and run the command loop. The single
// argument "bench", as testing frameworks run an engine, runs the bench
// instead and ends; any other arguments change nothing.
#include <cstring>

#include "frontend/bench.h"
#include "frontend/commands.h"

int main(int argc, char** argv) {
    start_up();
    if (argc == 2 && std::strcmp(argv[1], "bench") == 0) {
        run_bench(true);
        shut_down();
    }
    command_loop();
}
