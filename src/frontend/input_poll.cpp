// Input polling during a search; filled in with the UCI mode.
#include "frontend/input_poll.h"

void poll_input_during_search() {}
