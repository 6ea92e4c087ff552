// The net in use: the built-in one, parsed at start-up, or one loaded from
// a net file.
#include "eval/nnue/network.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/regular_file.h"

// The built-in net file's bytes, generated at build time from the net file
// the build names (nets/ by default).
extern const unsigned char NNUE_BUILTIN_NET[];
extern const size_t NNUE_BUILTIN_NET_SIZE;

Network nnue_network;

namespace {

// A net file being loaded, parsed here before it replaces the net in use.
Network loaded_network;
bool network_from_file = false;

uint32_t read_u32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int16_t read_i16(const unsigned char* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

}  // namespace

int nnue_parse(const unsigned char* bytes, size_t size, Network& net) {
    if (size < NNUE_HEADER_BYTES) return NNUE_LOAD_SHORT;
    const bool shape_fits = std::memcmp(bytes, "ORVN", 4) == 0 && read_u32(bytes + 4) == NNUE_FILE_VERSION &&
                            read_u32(bytes + 8) == NNUE_INPUTS && read_u32(bytes + 12) == NNUE_HIDDEN &&
                            read_u32(bytes + 16) == NNUE_ACTIVATION_SCRELU && read_u32(bytes + 20) == NNUE_QA &&
                            read_u32(bytes + 24) == NNUE_QB && read_u32(bytes + 28) == NNUE_SCALE;
    if (!shape_fits) return NNUE_LOAD_SHAPE;
    if (size < NNUE_FILE_BYTES) return NNUE_LOAD_SHORT;
    if (size > NNUE_FILE_BYTES) return NNUE_LOAD_SHAPE;
    const unsigned char* p = bytes + NNUE_HEADER_BYTES;
    for (int f = 0; f < NNUE_INPUTS; ++f) {
        for (int i = 0; i < NNUE_HIDDEN; ++i, p += 2) net.feature_weights[f][i] = read_i16(p);
    }
    for (int i = 0; i < NNUE_HIDDEN; ++i, p += 2) net.hidden_bias[i] = read_i16(p);
    for (int half = 0; half < 2; ++half) {
        for (int i = 0; i < NNUE_HIDDEN; ++i, p += 2) {
            int16_t w = read_i16(p);
            // A weight beyond the bound would overflow the 16-bit products.
            if (w > NNUE_OUTPUT_WEIGHT_LIMIT || w < -NNUE_OUTPUT_WEIGHT_LIMIT) return NNUE_LOAD_SHAPE;
            net.output_weights[half][i] = w;
        }
    }
    net.output_bias = read_i16(p);
    return NNUE_LOAD_OK;
}

void nnue_init() { nnue_use_builtin(); }

void nnue_use_builtin() {
    // The build checks the built-in file's shape; it cannot fail here.
    if (nnue_parse(NNUE_BUILTIN_NET, NNUE_BUILTIN_NET_SIZE, nnue_network) != NNUE_LOAD_OK) {
        std::fprintf(stderr, "the built-in net does not fit this engine\n");
        std::abort();
    }
    network_from_file = false;
}

bool nnue_from_file() { return network_from_file; }

int nnue_load_file(const char* path, char* message, size_t size) {
    std::FILE* file = open_regular_file(path);
    if (file == nullptr) {
        std::snprintf(message, size, "net file %s not found or not a regular file: keeping the net in use", path);
        return NNUE_LOAD_MISSING;
    }
    // One byte more than a net file holds tells a longer file apart.
    static unsigned char bytes[NNUE_FILE_BYTES + 1];
    size_t read = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    int result = nnue_parse(bytes, read, loaded_network);
    if (result == NNUE_LOAD_SHORT) {
        std::snprintf(message, size, "net file %s is too short (%llu bytes, a net is %llu): keeping the net in use",
                      path, (unsigned long long)read, (unsigned long long)NNUE_FILE_BYTES);
        return result;
    }
    if (result == NNUE_LOAD_SHAPE) {
        std::snprintf(message, size,
                      "net file %s is not a net of this engine's shape (768x%d x2 -> 1, version %d): keeping the "
                      "net in use",
                      path, NNUE_HIDDEN, NNUE_FILE_VERSION);
        return result;
    }
    nnue_network = loaded_network;
    network_from_file = true;
    std::snprintf(message, size, "net file %s loaded", path);
    return NNUE_LOAD_OK;
}
