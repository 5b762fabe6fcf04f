/*
 * Answers yes-or-no questions about single records by testing their type, storage-class and flag
 * bits, and orders and compares relocations and line numbers. The functions keep no state and
 * change no record. The symbol tests come together in hasAux, which asks them in a fixed order and
 * returns the kind of the first match; the reader stores that kind beside the auxiliary slot,
 * since the slot itself does not tell it.
 */
#include "CoffFile.h"

namespace {

constexpr int DT_ARY = 3;

// Bits 0 to 3 hold the base type; above them lie six 2-bit fields, field 0 lowest. For type 0xE0,
// field 0 gives 2 and field 1 gives 3.
int derivedType(uint16_t type, int field) {
    return (type >> (4 + 2 * field)) & 3;
}

} // namespace

bool isAry(const syment& s) {
    // An array at any level counts, whereas isFcn looks at field 0 alone.
    for (int field = 0; field < 6; ++field)
        if (derivedType(s.n_type, field) == DT_ARY)
            return true;
    return false;
}

bool isTag(const syment& s) {
    return s.n_sclass == C_STRTAG || s.n_sclass == C_UNTAG || s.n_sclass == C_ENTAG;
}

bool isField(const syment& s) {
    return s.n_sclass == C_FIELD;
}

bool isVar(const syment& s) {
    int base = s.n_type & 0xF;
    return base == 8 || base == 9 || base == 10;
}

bool isScn(const syment& s) {
    // Only an inline name can pass the dot test: a string-table name starts with a zero byte.
    return s.n_sclass == C_SECTION || (s.n_sclass == C_STAT && s._n_name[0] == '.');
}

bool hasRelocation(const filehdr& h) {
    // The flag records absence, so a clear bit means yes; F_LNNO and F_LSYMS work the same way.
    return !(h.f_flags & F_RELFLG);
}
bool isExecutable(const filehdr& h) {
    return h.f_flags & F_EXEC;
}
bool hasLineNumbers(const filehdr& h) {
    return !(h.f_flags & F_LNNO);
}
bool hasLocalSymbols(const filehdr& h) {
    return !(h.f_flags & F_LSYMS);
}
bool hasFcnIndex(const coff_lineno& l) {
    return l.l_flags & 1;
}
bool isTextScn(const scnhdr& h) {
    return h.s_flags & STYP_TEXT;
}
bool isDataScn(const scnhdr& h) {
    return h.s_flags & STYP_DATA;
}
bool isBssScn(const scnhdr& h) {
    return h.s_flags & STYP_BSS;
}
bool isZeroFilledScn(const scnhdr& h) {
    return h.s_scnptr == 0 || isBssScn(h);
}
bool isRomDataScn(const scnhdr& h) {
    return h.s_flags & STYP_ROMDATA;
}
bool isActRecScn(const scnhdr& h) {
    return h.s_flags & STYP_ACTREC;
}

std::string inlineName(const char (&name)[8]) {
    size_t length = 0;
    // An 8-character name has no NUL, so the bound must be tested before the byte is read.
    while (length < 8 && name[length] != '\0')
        ++length;
    return std::string(name, length);
}

int hasAux(const syment& s) {
    if (s.n_numaux == 0)
        return AUX_NONE;
    if (s.n_sclass == C_FILE)
        return AUX_FILE;
    if (s.n_sclass == C_EOS)
        return AUX_EOS;
    // Must precede isFcn: type 0xE0 satisfies both and is taken as an array.
    if (isAry(s))
        return AUX_ARR;
    if (isFcn(s))
        return AUX_FCN;
    if (isField(s))
        return AUX_FIELD;
    // A name kept in the string table begins with four zero bytes and so reads as empty here.
    std::string name = inlineName(s._n_name);
    // These names are tested before isScn, which would claim a C_STAT symbol on its leading dot.
    if (name == ".bf" || name == ".bb")
        return AUX_BOBF;
    if (name == ".ef" || name == ".eb")
        return AUX_EOBF;
    if (isTag(s))
        return AUX_TAG;
    if (isVar(s))
        return AUX_VAR;
    if (isScn(s))
        return AUX_SCN;
    return AUX_NONE;
}

bool operator<(const reloc& a, const reloc& b) {
    // Orders by address alone, while equality also compares symbol and type; r_offset takes part
    // in neither.
    return a.r_vaddr < b.r_vaddr;
}

bool operator==(const reloc& a, const reloc& b) {
    return a.r_vaddr == b.r_vaddr && a.r_symndx == b.r_symndx && a.r_type == b.r_type;
}

bool operator<(const coff_lineno& a, const coff_lineno& b) {
    return a.l_lnno < b.l_lnno;
}

bool operator==(const coff_lineno& a, const coff_lineno& b) {
    return a.l_srcndx == b.l_srcndx && a.l_lnno == b.l_lnno && a.l_paddr == b.l_paddr;
}
