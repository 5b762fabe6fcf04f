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
#include <span>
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

    // The inputs of a link share a type code or two: the device of the last code met is looked up once.
    unsigned short lastCode = 0;
    int device = -1;
    for (size_t i = 0; i < cCoff.size(); ++i) {
        const Coff& coff = *cCoff[i];
        if (device < 0 || typeCodeOf(coff) != lastCode) {
            if (!isDvsProcTypeSupported(typeCodeOf(coff)))
                return unsupported(coff);
            lastCode = typeCodeOf(coff);
            device = convertDvsProcType(lastCode);
        }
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

    // The name is too long to stand inline: only an input whose string table holds it can declare it. The
    // texts of the tables are numbered, so that a link without it looks at none of them.
    cNames.numberNewInputs();
    const int64_t configuration = cNames.pool().find(CONFIGURATION);
    for (size_t input = 0; input < cCoff.size(); ++input) {
        const Coff& coff = *cCoff[input];
        // The file names are kept only to be quoted in messages, and made only for them.
        auto file = [&coff] { return printableText(coff.cFileName); };
        const std::vector<syment>& table = coff.cSymTbl;
        const std::span<const uint32_t> numbers = cNames.stringNumbers(input);
        const bool holdsName =
            configuration >= 0 &&
            std::find(numbers.begin(), numbers.end(), static_cast<uint32_t>(configuration)) != numbers.end();
        for (size_t i = 0; holdsName && i < table.size(); i = nextSymbol(table, i)) {
            if (!Coff::needsString(table[i]) || Coff::getName(table[i], coff.cStrTbl) != CONFIGURATION)
                continue;
            if (declaration.seen) {
                err = "The _CONFIG_DECL macro can only be specified in one module.  Found in '" + file() +
                      "', previously found in '" + declaration.file + "'";
                return false;
            }
            declaration.record(file());
        }
        for (const auto& [number, name] : coff.cScnNum) {
            if (name == ".config") {
                whole.record(file());
                continue;
            }
            if (!startsWith(name, ".config_"))
                continue;
            perAddress.record(file());
            uint32_t address = headerOf(coff, name).s_paddr;
            auto [owner, added] = addressOwner.try_emplace(address, file());
            if (!added) {
                err = "Configuration settings have been specified for address " + hexPrint(address, 4) +
                      " in more than one object module.  Found in '" + file() + "', previously found in '" +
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

// The sections of the inputs in the order they are met, found by hashing their names, and each input's
// part with the index of its section among them.
struct Linker::SectionsMet {
    explicit SectionsMet(size_t expected) : names(expected) { parts.reserve(expected); }
    TextInterner names;
    std::vector<Section> sections;
    std::vector<std::pair<Part*, uint32_t>> parts;
};

// The sections are merged in the order they are met; the ordered table is made from them once, in name
// order, so that no insertion searches it. It holds the sections met so far also when a check fails.
bool Linker::buildSectionAttribs(std::string& err) {
    cParts.assign(cCoff.size(), {});
    size_t expected = 0;
    for (const auto& coff : cCoff)
        expected += coff->cScnNum.size();
    SectionsMet met(expected);
    const bool merged = mergeInputSections(met, err);
    publishSections(met);
    return merged;
}

bool Linker::mergeInputSections(SectionsMet& met, std::string& err) {
    for (size_t input = 0; input < cCoff.size(); ++input) {
        const Coff& coff = *cCoff[input];
        std::vector<Part>& parts = cParts[input];
        parts.resize(
            coff.cScnNum.empty() ? 0 : static_cast<size_t>(std::max(coff.cScnNum.rbegin()->first, 0)) + 1);
        for (const auto& [number, name] : coff.cScnNum) {
            const scnhdr& header = headerOf(coff, name);
            const uint32_t index = met.names.intern(name);
            const bool first = index == met.sections.size();
            if (first)
                met.sections.emplace_back();
            Section& section = met.sections[index];
            const bool attribsFit = first ? takeSectionAttribs(section, header, name, coff.cFileName, err)
                                          : matchSectionAttribs(section, header, name, err);
            if (!attribsFit || !mergeSectionSize(section, header, first, name, err))
                return false;
            if (number > 0) {
                Part& part = parts[number];
                met.parts.emplace_back(&part, index);
                part.kind = section.type;
                part.base = header.s_paddr;
                part.size = header.s_size;
            }
        }
    }
    return true;
}

bool Linker::takeSectionAttribs(Section& section, const scnhdr& header, const std::string& name,
                                const std::string& file, std::string& err) {
    const Coff::ScnType type = Coff::getScnType(header);
    if (type == Coff::unknown) {
        err = "unknown section type for '" + printableText(name) + "' in file '" + printableText(file) + "'.";
        return false;
    }
    section.input = true;
    section.type = type;
    section.abs = Coff::isAbs(header);
    section.share = Coff::isShared(header);
    section.access = Coff::isAccess(header);
    if (section.abs) {
        section.absStart = header.s_paddr;
        section.absSize = header.s_size;
    }
    section.overlay = Coff::isOverlay(header);
    return true;
}

bool Linker::matchSectionAttribs(const Section& section, const scnhdr& header, const std::string& name,
                                 std::string& err) {
    const std::string quoted = "'" + printableText(name) + "'";
    if (Coff::isOverlay(header) != section.overlay)
        err = "section overlay types for " + quoted + " do not match across input files.";
    else if (section.overlay && Coff::isAbs(header) != section.abs)
        err = "section absolute types for " + quoted + " do not match across input files.";
    else if (section.overlay && section.abs && header.s_paddr != section.absStart)
        err = "starting addresses for absolute overlay section " + quoted +
              " do not match across all input files.";
    else if (Coff::getScnType(header) != section.type)
        err = "section types for " + quoted + " do not match across input files.";
    else if (Coff::isShared(header) != section.share)
        err = "section share types for " + quoted + " do not match across input files.";
    else if (Coff::isAccess(header) != section.access)
        err = "section access types for " + quoted + " do not match across input files.";
    else if (!section.overlay && (Coff::isAbs(header) || section.abs))
        err =
            "section " + quoted + " type is non-overlay and absolute but occurs in more than one input file.";
    else
        return true;
    return false;
}

// Sizes are kept as the signed 32-bit numbers the rest of the link computes with. Overlaid parts share
// their space, so an overlay section is as large as its largest part.
bool Linker::mergeSectionSize(Section& section, const scnhdr& header, bool first, const std::string& name,
                              std::string& err) {
    const uint32_t size = first ? 0u : static_cast<uint32_t>(section.size);
    const uint64_t merged =
        section.overlay ? std::max<uint64_t>(size, header.s_size) : uint64_t{size} + header.s_size;
    if (merged > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        err = "section '" + printableText(name) + "' is larger than 0x7fffffff bytes.";
        return false;
    }
    section.size = static_cast<int32_t>(merged);
    if (section.abs && section.overlay)
        section.absSize = static_cast<uint32_t>(merged);
    return true;
}

// Moves the sections met into cSections in name order, indexes them and points every part at its own.
void Linker::publishSections(SectionsMet& met) {
    const std::vector<std::string_view>& texts = met.names.texts();
    std::vector<ByteOrderKey> order;
    order.reserve(texts.size());
    for (uint32_t index = 0; index < texts.size(); ++index)
        order.push_back(byteOrderKey(texts[index], index));
    sortInByteOrder(order, texts);
    std::vector<std::map<std::string, Section>::iterator> placed(texts.size());
    // Room in the index for the sections met and for those the linker adds later, at most a ROM image
    // for each and its own two, so that it does not grow name by name.
    if (cSections.empty())
        cSectionIndex = NamedThings<Section>(2 * texts.size() + 2);
    cInputSections.clear();
    cInputSections.reserve(order.size());
    for (const ByteOrderKey& key : order) {
        placed[key.number] = cSections.emplace_hint(cSections.end(), std::string(texts[key.number]),
                                                    std::move(met.sections[key.number]));
        cSectionIndex.add(placed[key.number]->first, &placed[key.number]->second);
        cInputSections.push_back(&*placed[key.number]);
    }
    for (const auto& [part, index] : met.parts) {
        part->name = &placed[index]->first;
        part->section = &placed[index]->second;
    }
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
