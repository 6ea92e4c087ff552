// Polyglot opening book "book.bin" in the working directory.
#pragma once

#include <cstdio>

#include "board/types.h"

constexpr int BOOK_MAX_PLY = 32;
constexpr int BOOK_MAX_ENTRIES = 100;

struct BookEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
    uint32_t learn;
};

// What a look-up found for the game position: no book file, no entry for
// its key, only entries of weight 0, or a move.
constexpr int BOOK_NO_FILE = 0;
constexpr int BOOK_NO_ENTRY = 1;
constexpr int BOOK_NO_WEIGHT = 2;
constexpr int BOOK_MOVE = 3;

struct BookProbe {
    int finding;
    // The position's key.
    uint64_t key;
    // The book's move (BOOK_MOVE), else 0; bits 0-29 are the move core.
    Move move;
};

// What open_book found.
constexpr int BOOK_OPENED = 0;
constexpr int BOOK_MISSING = 1;      // no such file, not a regular file, or not readable
constexpr int BOOK_NO_ENTRIES = 2;   // shorter than one entry: opened all the same

// Opens the book file (relative to the working directory or absolute);
// any other file the book had open is closed first. Without a book every
// probe reports that there is none.
int open_book(const char* path = "book.bin");
void close_book();
// Whole entries in the open book; 0 when none is open.
long long book_entry_count();
// On: the book move is drawn at random with a chance proportional to its
// weight (weight 0 never); off (the default): the highest weight.
void set_book_variety(bool on);
void seed_book_random(uint64_t seed);
// Looks the game position up; prints nothing (the front end tells what was
// found, see search_output.h).
BookProbe look_up_book(int side, Move prev);

bool read_book_entry(std::FILE* file, BookEntry& entry);
BookEntry find_book_entry(std::FILE* file, uint64_t key);
Move book_move_to_move(uint16_t book_move);
int compare_book_weights(const BookEntry* a, const BookEntry* b);
