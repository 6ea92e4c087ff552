// The engine's settable options, one table for both protocols: UCI lists
// them after "uci" and sets them with "setoption name N value V"; CECP
// announces them with feature option="..." lines in the handshake and sets
// them with "option N=V" (xboard's engine-settings dialog).
#pragma once

#include <cstdio>

constexpr int OPTION_SPIN = 0;
constexpr int OPTION_CHECK = 1;
constexpr int OPTION_STRING = 2;  // a path in CECP (-file), free text in UCI
constexpr int OPTION_BUTTON = 3;

// Which protocols show an option.
constexpr int OPTION_IN_UCI = 1;
constexpr int OPTION_IN_CECP = 2;
constexpr int OPTION_IN_BOTH = OPTION_IN_UCI | OPTION_IN_CECP;
// Set by name but never listed (switches for testing).
constexpr int OPTION_UNLISTED = 4;

constexpr int OPTION_TEXT_SIZE = 1024;

// A value as the protocol gave it: the number of a spin (held to its
// range), 0 or 1 for a check, the text of a string.
struct OptionValue {
    long long number;
    const char* text;
};

struct EngineOption {
    const char* name;
    int type;
    int protocols;
    long long default_number;
    long long min;
    long long max;
    const char* default_text;
    // Called with the new value; may print a reply (see option_reply).
    void (*apply)(const OptionValue& value);
};

// The UCI "option name ..." lines, in table order.
void print_uci_options();
// The CECP feature option="..." lines, in table order.
void print_cecp_option_features();

// "setoption" after the word "setoption"; prints "info string unknown
// option: N" for a name not in the table.
void handle_uci_setoption(const char* args);
// "option N=V" (or "option N" for a button), the whole line.
void handle_cecp_option(const char* line);

// A line for the person or GUI about an option just set, in the form of the
// protocol in use: "info string TEXT" in UCI, "# TEXT" in CECP.
void option_reply(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What "Clear Hash" and "ucinewgame" both do: the transposition table and
// the ordering tables are cleared.
void clear_search_memory();

// The table size from the Hash option or CECP's "memory" (tt_set_memory):
// a size out of range, or one that cannot be had, keeps the old table and
// one reply line says so.
void set_table_memory(long long megabytes);

// Loads the Syzygy tables of path ("" or "<empty>" for none), from the UCI
// option SyzygyPath or CECP's "egtpath syzygy PATH"; one reply line says
// how many were found.
void set_syzygy_path(const char* path);

// The strength level in play, its Elo: 0 when none is set below full
// strength (UCI_LimitStrength with UCI_Elo, or Skill Level).
int playing_level();

// Seeds the generators of the book's draw and of the levels' choices from
// the clock and the process, so that games differ from run to run.
void seed_random_choices();
