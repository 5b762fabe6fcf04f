#pragma once
// How a console program ends when memory runs out: the message names the file it was reading (when it
// was reading one), the summary follows, and the exit code is 1.
[[noreturn]] void endOutOfMemory();
