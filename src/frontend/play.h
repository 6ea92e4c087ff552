// The move commands "usermove" and "go".
#pragma once

void handle_usermove(const char* line);
void handle_go();
// The new-game steps of "new" and "setboard"; the line is a whole setboard line.
void start_new_game(const char* setboard_line);
