// Standard error turned away for a while.
#pragma once

// Sends standard error nowhere until restore_standard_error(saved), for a
// library call that complains there about what is not the engine's
// concern. Returns what restore_standard_error takes (-1: nothing changed).
int silence_standard_error();
void restore_standard_error(int saved);
