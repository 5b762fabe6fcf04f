/*
 * Builds a placement request from its three names and prints them on one line, each passed through
 * printableText first.
 */
#include "SecDesc.h"

#include "AsciiText.h"

SectionDesc::SectionDesc(const std::string& name, const std::string& loadMemory, const std::string& runMemory)
    : cName(name), cLoadMemory(loadMemory), cRunMemory(runMemory) {}

void SectionDesc::print(std::ostream& out) const {
    out << "SectionDesc:  cName=" << printableText(cName) << ", cLoadMemory=" << printableText(cLoadMemory)
        << ", cRunMemory=" << printableText(cRunMemory) << '\n';
}
