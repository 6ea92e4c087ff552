// Clocks and the time budget of the next search, in both protocols.
#pragma once

#include <cstdint>

// Millisecond clock, 1000 ticks a second.
int32_t millisecond_clock();

// A budget in seconds less the option Move Overhead, never below zero.
double without_move_overhead(double seconds);

void handle_level(const char* line);
void handle_time(const char* line);
void handle_sd(const char* line);

// The UCI budget of a search in milliseconds, negative for no time limit:
// from the side's clock (when clock_given: time left, increment and moves to
// go, 0 for none) and a fixed move time (0 for none), whichever is less,
// less the option Move Overhead.
long long uci_budget_ms(bool clock_given, long long time_left, long long increment, long long moves_to_go,
                        long long move_time);
