// Entry point: prepare the process and run the command loop.
#include "frontend/commands.h"

int main() {
    start_up();
    command_loop();
}
