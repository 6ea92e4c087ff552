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

void open_book();
void close_book();
// The book's move for the game position (bits 0-29), or 0.
Move probe_book(int side, Move prev);

bool read_book_entry(std::FILE* file, BookEntry& entry);
BookEntry find_book_entry(std::FILE* file, uint64_t key);
Move book_move_to_move(uint16_t book_move);
int compare_book_weights(const BookEntry* a, const BookEntry* b);
