// One position of the training data as orvel-datagen writes it and the
// trainers read it: 32 bytes, little-endian (the layout is described in
// datagen.cpp).
#pragma once

#include <cstdint>

struct TrainingRecord {
    uint64_t occupied;
    uint8_t pieces[16];
    int16_t score;
    uint8_t side;
    uint8_t result;
    uint16_t ply;
    uint16_t zero;
};
static_assert(sizeof(TrainingRecord) == 32, "a record is 32 bytes");
