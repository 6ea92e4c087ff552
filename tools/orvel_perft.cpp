// orvel-perft "<FEN>" <depth> [--divide]: move-path counts from a position
// under the engine's own move rules, for comparison with other programs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "frontend/engine_state.h"
#include "frontend/position_text.h"
#include "search/classic/move_scores.h"

// Checks the arguments, fills the attack tables, sets up the global position and prints its
// move-path count, with a line per root move first under --divide. Bad arguments, depths or
// positions end with exit code 2.
static int usage() {
    std::fprintf(stderr, "usage: orvel-perft \"<FEN>\" <depth> [--divide]\n");
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) return usage();
    bool divide = false;
    if (argc == 4) {
        if (std::strcmp(argv[3], "--divide") != 0) return usage();
        divide = true;
    }
    char* end = nullptr;
    long depth = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || depth < 0 || depth > 64) {
        std::fprintf(stderr, "orvel-perft: bad depth \"%s\"\n", argv[2]);
        return 2;
    }

    init_attack_tables();
    init_leaper_tables();

    // The same set-up the engine's "setboard" command uses; FENs without the
    // two counters are accepted as they are.
    std::string line = std::string("setboard ") + argv[1];
    if (line.size() > 255 || !setup_position_quiet(line.c_str())) {
        std::fprintf(stderr, "orvel-perft: bad position \"%s\"\n", argv[1]);
        return 2;
    }
    state.max_depth = int(depth);
    int side = state.side_to_move;

    uint64_t total = 0;
    if (divide && depth > 0) {
        // The root moves in the order the tool has always listed them: the
        // frozen search's move order (the generator's list, scored).
        Move list[MAX_MOVES];
        int n = classic_legal_moves(game_board, game_squares, list, side, 0);
        for (int i = 0; i < n; ++i) {
            make_move(game_board, game_squares, list[i], side, 0, 0);
            uint64_t count = perft_count(game_board, game_squares, !side, int(depth) - 1, list[i]);
            unmake_move(game_board, game_squares, list[i], side, 0, 0);
            char text[6];
            move_text(list[i], text);
            std::printf("%s: %llu\n", text, (unsigned long long)count);
            total += count;
        }
    } else {
        total = perft_count(game_board, game_squares, side, int(depth), 0);
    }
    std::printf("%llu\n", (unsigned long long)total);
    return 0;
}
