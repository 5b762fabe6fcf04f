#pragma once
// What the entries of an executable point at, told in words, so that a test can say which file or line
// an index or a line position names, or what stands there instead.
#include "Coff.h"

#include <string>

// The source file that the entry at `index` stands for, or what else is there.
inline std::string sourceFileAt(const Coff& out, uint32_t index) {
    if (index + 1 >= out.cSymTbl.size() || out.cSymTbl[index].n_sclass != C_FILE ||
        out.cAuxType[index + 1] != AUX_FILE)
        return "no file entry at " + std::to_string(index);
    return Coff::getName(auxOf<aux_file>(out.cSymTbl[index + 1]), out.cStrTbl);
}

// The line that a function's line position points at in the executable.
inline std::string lineAt(const Coff& out, const syment& aux) {
    const uint32_t at = auxOf<aux_fcn>(aux).x_lnnoptr;
    if (at == 0)
        return "no line";
    for (const auto& [name, h] : out.cScnHdr) {
        const uint32_t first = h.s_lnnoptr;
        if (h.s_nlnno != 0 && at >= first && at < first + 16u * h.s_nlnno && (at - first) % 16 == 0)
            return "line " + std::to_string(out.cLineNum.at(name).at((at - first) / 16).l_lnno);
    }
    return "no line entry at " + std::to_string(at);
}
