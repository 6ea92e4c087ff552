// The operating system's side of standard input and output: the only place
// that knows whether they are a pipe, a file or a console.
#pragma once

// Before any input or output: output is written as it is (no newline
// translation), and on Windows a console's typed lines are passed on
// through a pipe of our own, so that a read can be looked at first.
void prepare_standard_streams();

// True when read_standard_input would not wait: bytes are there, or the
// input has ended or failed; waits up to wait_ms milliseconds for that.
bool standard_input_ready(int wait_ms = 0);

// Reads what is there, up to `size` bytes, waiting for at least one.
// The count read; 0 at the end of input or on an error.
int read_standard_input(char* out, int size);
