// The evaluation network: its shape, its quantised weights and the net in
// use (the one built into the executable, or one loaded from a file).
//
// Shape: 768 inputs (six kinds x two colours x 64 squares, seen from one
// side), a hidden layer of NNUE_HIDDEN neurons for each side, and one
// output over both halves, the side to move's first. The hidden sums are
// 16-bit integers scaled by NNUE_QA; the output weights are scaled by
// NNUE_QB; the activation is the squared clipped ReLU, clamp(x, 0, QA)^2.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int NNUE_INPUTS = 768;
constexpr int NNUE_HIDDEN = 256;
constexpr int NNUE_QA = 255;
constexpr int NNUE_QB = 64;
// Centipawns per unit of the net's output (and the trainer's sigmoid scale).
constexpr int NNUE_SCALE = 400;
// The output weights stay within this bound, so that an activated neuron
// times its weight fits in 16 bits (255 * 127 < 32768).
constexpr int NNUE_OUTPUT_WEIGHT_LIMIT = 127;

// The net file: a header of eight little-endian 32-bit words (the magic
// "ORVN" as bytes, the format version, inputs, hidden size, activation
// code, QA, QB, scale), then little-endian int16 values: the feature
// weights (768 columns of NNUE_HIDDEN, column by column), the hidden biases
// (NNUE_HIDDEN), the output weights (2 x NNUE_HIDDEN, the side to move's
// half first) and the output bias (one value, scaled by QA x QB).
constexpr int NNUE_FILE_VERSION = 1;
constexpr int NNUE_ACTIVATION_SCRELU = 1;
constexpr size_t NNUE_HEADER_BYTES = 32;
constexpr size_t NNUE_VALUE_COUNT =
    size_t(NNUE_INPUTS) * NNUE_HIDDEN + NNUE_HIDDEN + 2 * size_t(NNUE_HIDDEN) + 1;
constexpr size_t NNUE_FILE_BYTES = NNUE_HEADER_BYTES + 2 * NNUE_VALUE_COUNT;

struct alignas(64) Network {
    int16_t feature_weights[NNUE_INPUTS][NNUE_HIDDEN];
    int16_t hidden_bias[NNUE_HIDDEN];
    int16_t output_weights[2][NNUE_HIDDEN];
    int16_t output_bias;
};

// The net the evaluation uses.
extern Network nnue_network;

constexpr int NNUE_LOAD_OK = 0;
constexpr int NNUE_LOAD_MISSING = 1;
constexpr int NNUE_LOAD_SHORT = 2;
constexpr int NNUE_LOAD_SHAPE = 3;

// Reads a net from the bytes of a net file into `net`; NNUE_LOAD_SHORT or
// NNUE_LOAD_SHAPE (net untouched) when they are not one of this shape.
int nnue_parse(const unsigned char* bytes, size_t size, Network& net);

// Puts the built-in net in use; called once at start-up.
void nnue_init();
// Loads the net file at `path` into use. On any failure the net in use
// stays and `message` (of `size` bytes) says why; on success it names the
// file. Returns one of the NNUE_LOAD_ codes.
int nnue_load_file(const char* path, char* message, size_t size);
// Puts the built-in net back in use.
void nnue_use_builtin();
// Whether the net in use came from a file (false: the built-in one).
bool nnue_from_file();
