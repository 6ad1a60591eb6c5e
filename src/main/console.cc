#include "main/console.h"

#include <unistd.h>

#include "base/file_io.h"

// Straight to the descriptor: the C library's buffer for standard output
// would be one more page of memory to allocate in a run that prints a line.
// A failure to print has nowhere to be reported.
void write_stdout(std::string_view text) { (void)write_all(STDOUT_FILENO, text); }

void write_stderr(std::string_view text) { (void)write_all(STDERR_FILENO, text); }
