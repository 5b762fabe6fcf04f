/*
 * Patches one relocation entry by copying a single bit field of the symbol's value plus addend
 * into the section's data. doPatch asks fieldOf for the field that fits the instruction set and
 * relocation type, then hands it to patch, which passes it on to bitToggle bit by bit. The data
 * passed in is the only thing changed.
 */
#include "PatcherStandIn.h"

#include "UtAssert.h"

namespace {

struct Field {
    unsigned srcBegin, dstBegin, width;
};

// Fills `field` only when it answers true; on false the caller must not read it.
bool fieldOf(int instSet, uint16_t type, Field& field) {
    // These three types use the same field in every family, so they are settled before instSet is
    // looked at and work even for an instSet outside 1 to 4.
    switch (type) {
    case RELOCT_HIGH:
        field = {8, 0, 8};
        return true;
    case RELOCT_LOW:
        field = {0, 0, 8};
        return true;
    case RELOCT_ALL:
        field = {0, 0, 16};
        return true;
    default:
        break;
    }
    bool jump = type == RELOCT_CALL || type == RELOCT_GOTO;
    switch (instSet) {
    case 1:
        if (jump)
            field = {0, 0, 11};
        else if (type == RELOCT_F)
            field = {0, 0, 7};
        else
            return false;
        return true;
    case 2:
        if (jump)
            field = {0, 0, 13};
        else if (type == RELOCT_F)
            field = {0, 0, 8};
        else
            return false;
        return true;
    case 3:
        // CALL carries one address bit fewer than GOTO here: for 0x1FF, CALL takes 0xFF and GOTO
        // takes 0x1FF.
        if (type == RELOCT_CALL)
            field = {0, 0, 8};
        else if (type == RELOCT_GOTO)
            field = {0, 0, 9};
        else if (type == RELOCT_F)
            field = {0, 0, 5};
        else
            return false;
        return true;
    case 4:
        if (jump)
            field = {1, 0, 8};
        else if (type == RELOCT_F)
            field = {0, 0, 8};
        else
            return false;
        return true;
    default:
        return false;
    }
}

} // namespace

bool Patcher::doPatch(uint32_t /*loadStart*/, Data& d, const reloc& entry, const std::vector<syment>& symbols,
                      const Coff::StringTable& /*strings*/, std::string& err) const {
    Field field;
    if (!fieldOf(cContext.instSet, entry.r_type, field)) {
        err = "unsupported relocation type.";
        return false;
    }
    uint32_t value =
        symbols[entry.r_symndx].n_value + static_cast<uint32_t>(static_cast<int32_t>(entry.r_offset));
    patch(d, entry.r_vaddr, value, field.srcBegin, field.dstBegin, field.width);
    return true;
}

void Patcher::patch(Data& d, uint32_t rawOffset, uint32_t value, unsigned srcBegin, unsigned dstBegin,
                    unsigned width) {
    // Source and destination advance together, lowest bit first, and bits outside the field keep
    // their value. A width of 0 writes nothing.
    for (unsigned i = 0; i < width; ++i)
        bitToggle(d, 8 * rawOffset + dstBegin + i, (value >> (srcBegin + i)) & 1);
}

void Patcher::bitToggle(Data& d, uint32_t bitPos, bool on) {
    ZEL_ASSERT("Patcher", bitPos < 8 * d.size());
    uint8_t mask = static_cast<uint8_t>(1u << (bitPos % 8));
    if (on)
        d.bytes()[bitPos / 8] |= mask;
    else
        d.bytes()[bitPos / 8] &= static_cast<uint8_t>(~mask);
}
