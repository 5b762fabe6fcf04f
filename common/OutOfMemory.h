#pragma once
// How a console program ends when memory runs out: the message names the file it was reading (when it
// was reading one), the summary follows, and the exit code is 1.
[[noreturn]] void endOutOfMemory();

// A console program's main: `body`, with running out of memory anywhere in it ended as above.
int runEndingOutOfMemory(int (*body)(int argc, char** argv), int argc, char** argv);
