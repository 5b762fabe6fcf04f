/*
 * Prints the two bounds of an address range in hex.
 */
#include "AddrRange.h"

#include "UtMisc.h"

void AddrRange::print(std::ostream& out) const {
    out << "AddrRange:  cStart=" << hexPrint(cStart, 4) << "cEnd=" << hexPrint(cEnd, 4) << '\n';
}
