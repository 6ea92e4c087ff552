// Clocks and the time budget of the next search.
#pragma once

#include <cstdint>

// Millisecond clock, 1000 ticks a second.
int32_t millisecond_clock();

// A budget in seconds less the option Move Overhead, never below zero.
double without_move_overhead(double seconds);

void handle_level(const char* line);
void handle_time(const char* line);
void handle_sd(const char* line);
