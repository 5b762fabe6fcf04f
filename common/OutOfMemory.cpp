#include "OutOfMemory.h"

#include "ReadingNote.h"
#include "UtError.h"

void endOutOfMemory() {
    Error::report(Error::error, "main()", outOfMemoryMessage());
    Error::terminate(1);
}
