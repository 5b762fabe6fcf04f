// Checks of the inputs against each other before anything is placed: the device and mode they were built
// for, their configuration-word marks, the attributes of same-named sections, the SECTION directives and
// the names that the linker keeps for the sections it makes.
#include "Linker.h"

#include "ByteOrder.h"
#include "SymbolWalk.h"
#include "TextInterner.h"
#include "UtMisc.h"
#include "dvinst.h"
#include "dvproc.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string_view>

namespace {

unsigned short typeCodeOf(const Coff& coff) {
    return static_cast<unsigned short>(coff.cOptHdr.proc_type & 0xFFFF);
}

bool isGeneric(const Coff& coff) {
    return (coff.cFileHdr.f_flags & F_GENERIC) != 0;
}

bool isExtended(const Coff& coff) {
    return (coff.cFileHdr.f_flags & F_EXTENDED) != 0;
}

const scnhdr& headerOf(const Coff& coff, const std::string& name) {
    static const scnhdr none{};
    auto it = coff.cScnHdr.find(name);
    return it == coff.cScnHdr.end() ? none : it->second;
}

// The symbol that declares the configuration words.
constexpr std::string_view CONFIGURATION = "_configuration";

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

bool Linker::verifyProcessor(std::string& err) {
    auto unsupported = [&](const Coff& coff) {
        err = "Unsupported processor type in file '" + printableText(coff.cFileName) + "'";
        return false;
    };
    auto takeDevice = [&](const Coff& coff) {
        cProcType = convertDvsProcType(typeCodeOf(coff));
        cInstSet = getInstSet(cProcType);
        cRomWidthBits = getRomWidth(cProcType);
        cRamWidthBits = getRamWidth(cProcType);
    };

    // The device is that of the first input built for one device, or of the first input when all were
    // built for their family only.
    for (size_t i = 0; i < cCoff.size(); ++i) {
        const Coff& coff = *cCoff[i];
        if (!isDvsProcTypeSupported(typeCodeOf(coff)))
            return unsupported(coff);
        if (i == 0)
            takeDevice(coff);
        if (!isGeneric(coff)) {
            takeDevice(coff);
            break;
        }
    }

    for (size_t i = 0; i < cCoff.size(); ++i) {
        const Coff& coff = *cCoff[i];
        if (!isDvsProcTypeSupported(typeCodeOf(coff)))
            return unsupported(coff);
        int device = convertDvsProcType(typeCodeOf(coff));
        bool agrees = isGeneric(coff) ? getInstSet(device) == cInstSet : device == cProcType;
        if (!agrees) {
            err = "processor types do not agree across all input files.";
            return false;
        }
        if (i == 0) {
            cExtendedMode = isExtended(coff);
        } else if (isExtended(coff) != cExtendedMode) {
            err = "mixing extended and non-extended mode modules not allowed.";
            return false;
        }
    }

    for (Memory& page : cCodePage)
        if (!page.setRangeWidths(cRomWidthBits, err))
            return false;
    for (auto* list : {&cDataBanks, &cShareBanks, &cAccessBanks})
        for (Memory& bank : *list)
            if (!bank.setRangeWidths(cRamWidthBits, err))
                return false;
    return true;
}

bool Linker::verifyConfigurationSettings(std::string& err) {
    struct Mark {
        bool seen = false;
        std::string file;
        void record(const std::string& name) {
            seen = true;
            file = name;
        }
    };
    Mark declaration, whole, perAddress;
    std::unordered_map<uint32_t, std::string> addressOwner;

    for (const auto& input : cCoff) {
        const Coff& coff = *input;
        // The file names are kept only to be quoted in messages.
        const std::string file = printableText(coff.cFileName);
        const std::vector<syment>& table = coff.cSymTbl;
        // The name is too long to stand inline: only an input whose string table holds it can declare it.
        const bool holdsName = std::any_of(coff.cStrTbl.begin(), coff.cStrTbl.end(),
                                           [](const auto& entry) { return entry.second == CONFIGURATION; });
        for (size_t i = 0; holdsName && i < table.size(); i = nextSymbol(table, i)) {
            if (!Coff::needsString(table[i]) || Coff::getName(table[i], coff.cStrTbl) != CONFIGURATION)
                continue;
            if (declaration.seen) {
                err = "The _CONFIG_DECL macro can only be specified in one module.  Found in '" + file +
                      "', previously found in '" + declaration.file + "'";
                return false;
            }
            declaration.record(file);
        }
        for (const auto& [number, name] : coff.cScnNum) {
            if (name == ".config") {
                whole.record(file);
                continue;
            }
            if (!startsWith(name, ".config_"))
                continue;
            perAddress.record(file);
            uint32_t address = headerOf(coff, name).s_paddr;
            auto [owner, added] = addressOwner.try_emplace(address, file);
            if (!added) {
                err = "Configuration settings have been specified for address " + hexPrint(address, 4) +
                      " in more than one object module.  Found in '" + file + "', previously found in '" +
                      owner->second + "'";
                return false;
            }
        }
        if (whole.seen && perAddress.seen) {
            err = "ZELASM's __CONFIG directive (found in '" + whole.file +
                  "') cannot be used with either Kestrine Vecc's #pragma config directive or ZELASM's CONFIG "
                  "directive (found in '" +
                  perAddress.file + "')";
            return false;
        }
        if (declaration.seen && whole.seen) {
            err = "The _CONFIG_DECL macro (found in '" + declaration.file +
                  "') cannot be used with ZELASM's __CONFIG directive (found in '" + whole.file + "')";
            return false;
        }
        if (declaration.seen && perAddress.seen) {
            err = "The _CONFIG_DECL macro (found in '" + declaration.file +
                  "') cannot be used with either Kestrine Vecc's #pragma config directive or ZELASM's CONFIG "
                  "directive (found in '" +
                  perAddress.file + "')";
            return false;
        }
    }
    return true;
}

// The sections are merged in the order they are met, found by hashing their names; the ordered table is
// made from them once, in name order, so that no insertion searches it. It holds the sections met so far
// also when a check fails.
bool Linker::buildSectionAttribs(std::string& err) {
    cParts.assign(cCoff.size(), {});
    size_t expected = 0;
    for (const auto& coff : cCoff)
        expected += coff->cScnNum.size();
    TextInterner names(expected);
    std::vector<Section> met;
    // Each part of an input, with the number of its section among those met.
    std::vector<std::pair<Part*, uint32_t>> partOf;
    partOf.reserve(expected);
    auto publish = [&] {
        const std::vector<std::string_view>& texts = names.texts();
        std::vector<ByteOrderKey> order;
        order.reserve(texts.size());
        for (uint32_t k = 0; k < texts.size(); ++k)
            order.push_back(byteOrderKey(texts[k], k));
        sortInByteOrder(order, texts);
        std::vector<std::map<std::string, Section>::iterator> placed(texts.size());
        for (const ByteOrderKey& key : order) {
            placed[key.number] = cSections.emplace_hint(cSections.end(), std::string(texts[key.number]),
                                                        std::move(met[key.number]));
            cSectionIndex.add(placed[key.number]->first, &placed[key.number]->second);
        }
        for (const auto& [part, k] : partOf) {
            part->name = &placed[k]->first;
            part->section = &placed[k]->second;
        }
    };
    auto fail = [&](const std::string& text) {
        err = text;
        publish();
        return false;
    };
    for (size_t input = 0; input < cCoff.size(); ++input) {
        const Coff& coff = *cCoff[input];
        std::vector<Part>& parts = cParts[input];
        parts.resize(
            coff.cScnNum.empty() ? 0 : static_cast<size_t>(std::max(coff.cScnNum.rbegin()->first, 0)) + 1);
        for (const auto& [number, n] : coff.cScnNum) {
            const scnhdr& h = headerOf(coff, n);
            const uint32_t k = names.intern(n);
            const bool first = k == met.size();
            if (first)
                met.emplace_back();
            Section& sec = met[k];
            if (first) {
                Coff::ScnType type = Coff::getScnType(h);
                if (type == Coff::unknown)
                    return fail("unknown section type for '" + printableText(n) + "' in file '" +
                                printableText(coff.cFileName) + "'.");
                sec.input = true;
                sec.type = type;
                sec.abs = Coff::isAbs(h);
                sec.share = Coff::isShared(h);
                sec.access = Coff::isAccess(h);
                if (sec.abs) {
                    sec.absStart = h.s_paddr;
                    sec.absSize = h.s_size;
                }
                sec.overlay = Coff::isOverlay(h);
            } else {
                if (Coff::isOverlay(h) != sec.overlay)
                    return fail("section overlay types for '" + printableText(n) +
                                "' do not match across input files.");
                if (sec.overlay) {
                    if (Coff::isAbs(h) != sec.abs)
                        return fail("section absolute types for '" + printableText(n) +
                                    "' do not match across input files.");
                    if (sec.abs && h.s_paddr != sec.absStart)
                        return fail("starting addresses for absolute overlay section '" + printableText(n) +
                                    "' do not match across all input files.");
                }
                if (Coff::getScnType(h) != sec.type)
                    return fail("section types for '" + printableText(n) +
                                "' do not match across input files.");
                if (Coff::isShared(h) != sec.share)
                    return fail("section share types for '" + printableText(n) +
                                "' do not match across input files.");
                if (Coff::isAccess(h) != sec.access)
                    return fail("section access types for '" + printableText(n) +
                                "' do not match across input files.");
                if (!sec.overlay && (Coff::isAbs(h) || sec.abs))
                    return fail("section '" + printableText(n) +
                                "' type is non-overlay and absolute but occurs in more than one "
                                "input file.");
            }
            // Sizes are kept as the signed 32-bit numbers the rest of the link computes with.
            uint32_t size = first ? 0u : static_cast<uint32_t>(sec.size);
            uint64_t merged = sec.overlay ? std::max<uint64_t>(size, h.s_size) : uint64_t{size} + h.s_size;
            if (merged > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
                return fail("section '" + printableText(n) + "' is larger than 0x7fffffff bytes.");
            sec.size = static_cast<int32_t>(merged);
            if (sec.abs && sec.overlay)
                sec.absSize = static_cast<uint32_t>(merged);
            if (number > 0) {
                Part& part = parts[number];
                partOf.emplace_back(&part, k);
                part.kind = sec.type;
                part.base = h.s_paddr;
                part.size = h.s_size;
            }
        }
    }
    publish();
    for (const auto& [name, sec] : cSections)
        cScnSize.emplace_hint(cScnSize.end(), name, sec.size);
    return true;
}

bool Linker::verifySectionDesc(std::string& err) {
    for (const SectionDesc& desc : cSectionDescs) {
        const std::string n = desc.getName();
        const Section* sec = findSection(n);
        if (!sec)
            continue;
        bool rom = !desc.getLoadMemory().empty();
        bool ram = !desc.getRunMemory().empty();
        const char* contents = nullptr;
        const char* attribute = nullptr;
        switch (sec->type) {
        case Coff::code:
            if (ram)
                contents = "code", attribute = "RAM";
            break;
        case Coff::romdata:
            if (ram)
                contents = "initialized rom data", attribute = "RAM";
            break;
        case Coff::idata:
            if (rom)
                contents = "initialized data", attribute = "ROM";
            break;
        case Coff::udata:
            if (rom)
                contents = "uninitialized data", attribute = "ROM";
            break;
        default:
            break;
        }
        if (contents) {
            err = "section '" + printableText(n) + "' contains " + contents + " and can not have a '" +
                  attribute + "' memory attribute specified in the linker command file.";
            return false;
        }
    }
    return true;
}

namespace {

// ".fill_" and the decimal number of a fill section, as the linker numbers them.
bool isFillName(const std::string& name) {
    const std::string prefix = ".fill_";
    if (!startsWith(name, prefix) || name.size() == prefix.size() || name[prefix.size()] == '0')
        return false;
    for (size_t k = prefix.size(); k < name.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(name[k])))
            return false;
    return true;
}

} // namespace

// The linker makes .cinit in every link, .stack with a STACK directive, the ROM image of every
// initialised-data section and the fill sections of CODEPAGEs with FILL; an input section of such a name
// would be placed and written twice. A section without a name could not be told apart at all.
bool Linker::verifySectionNames(std::string& err) {
    bool anyFill = false;
    for (const Memory& page : cCodePage)
        anyFill = anyFill || page.hasFill();
    for (const auto& input : cCoff) {
        for (const auto& [number, name] : input->cScnNum) {
            // The regions tell a placed section by its name.
            if (name.empty()) {
                err = "section " + std::to_string(number) + " in file '" + printableText(input->cFileName) +
                      "' has no name.";
                return false;
            }
            const Section* data = name.size() > 2 && name.compare(name.size() - 2, 2, "_i") == 0
                                      ? findSection(getInitRamName(name))
                                      : nullptr;
            bool image = data && data->type == Coff::idata;
            if (name == cInitTableName || (cStackSet && name == cStackScnName) || image ||
                (anyFill && isFillName(name))) {
                err = "section '" + printableText(name) + "' in file '" + printableText(input->cFileName) +
                      "' has the name of a section that the linker makes.";
                return false;
            }
        }
    }
    return true;
}
