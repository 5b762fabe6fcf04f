/*
 * Prints a stack request on one line, its size in hexadecimal.
 */
#include "StkDesc.h"

#include "UtMisc.h"

void StackDesc::print(std::ostream& out) const {
    out << "StackDesc:  cSize=" << hexPrint(cSize, 4) << ", cRunMemory=" << printableText(cRunMemory) << '\n';
}
