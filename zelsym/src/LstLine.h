#pragma once
// One entry of the listing's line map: a line-number record of a code section and the section's name.
#include "CoffFile.h"

#include <string>

class LstLine {
public:
    LstLine() : cLineNo{} {}
    LstLine(const std::string& section, const coff_lineno& record) : cSection(section), cLineNo(record) {}

    std::string cSection;
    coff_lineno cLineNo;
};
