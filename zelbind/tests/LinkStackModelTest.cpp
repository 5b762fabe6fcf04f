// Random links of a few objects and a command file with STACK lines, checked against a small model of
// what a user gets: the device the link takes from its objects (or the first failed processor or
// configuration-word check), the first STACK, SECTION or region line refused, the stack's place and size
// in the executable, the values of "_stack" and "_stksize", the stack's row in the map file, or the
// message of the stack or a section that does not fit.
#include "LinkRun.h"

#include "dvproc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>

namespace {

// A processor code that the device table must not hold; the last test asserts this. An object
// given this code makes the model expect the unsupported-processor message before any agreement
// between objects is looked at for that object.
constexpr uint16_t UNSUPPORTED = 0x0BAD;

// The devices the objects are built for, with their core family.
struct Device {
    uint16_t code;
    int family;
};
// Two devices share family 1, so that a generic object of one can agree with a link for the other.
// The last test compares each family here with the one the project's device table gives, because
// the model's agreement check rests on them.
constexpr Device DEVICES[] = {{CORE14, 1}, {CORE14_OTHER, 1}, {CORE16, 2}, {CORE12, 3}, {CORE16E, 4}};

// Gives 0 for a code outside DEVICES. checkProcessor has already turned UNSUPPORTED away before it
// compares families, so two unknown codes never count as the same family there.
int familyOf(uint16_t code) {
    for (const Device& device : DEVICES)
        if (device.code == code)
            return device.family;
    return 0;
}

struct Object {
    std::string file; // as the messages quote it
    uint16_t device = CORE14;
    bool generic = false;
    bool extended = false;
    bool whole = false;               // a ".config" section
    std::vector<uint32_t> perAddress; // the addresses of its ".config_" sections
    int declarations = 0;             // entries named "_configuration"
    bool definesStksize = false;      // an external definition of "_stksize"
    bool refersToStack = false;       // references to "_stack" and "_stksize"
    bool member = false;              // a library member, imported for the "helper" that it defines
    std::optional<uint32_t> udata;    // the size of its ".u", when it has one
};

// The order of the kinds is also the order in which bankNamed searches them.
enum class Kind { dataBank, shareBank, accessBank };

struct Bank {
    Kind kind;
    std::string name;
    uint32_t start;
    uint32_t size; // locations, one byte each
    // Only placeUnassigned looks at this. A section whose directive or STACK line names the bank
    // goes into it even when it is protected.
    bool isProtected;
    // The one free hole a bank keeps here: every placement takes the start of it.
    uint32_t holeStart;
    uint32_t holeSize;
};

// With a message set, the remaining fields may be only partly filled, so checkLink stops before it
// reads them.
struct Expected {
    std::string message; // empty: the link succeeds
    uint16_t device = 0;
    bool extended = false;
    bool stack = false;
    uint32_t stackStart = 0;
    bool stackFillsBank = false; // nothing of its bank is left free
    uint32_t stackSize = 0;
};

struct Case {
    std::string commands;
    std::vector<Object> objects;
    Expected expected;
};

// At least eight lower-case digits, as the messages print addresses and lengths: 0x2007 becomes
// "0x00002007".
std::string hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// Invents one link from a seed and works out its ending. All random draws happen while the objects
// and the command file are made; the checks after that are deterministic and read what those two
// steps left in the case and in the members below. One generator serves all draws, so adding,
// removing or reordering a draw changes the cases of the existing seeds, and the counts in the
// last test may then need another look.
class Model {
public:
    explicit Model(unsigned seed) : random(seed) {}

    // The stages run in the order in which the linker can refuse a link: the command file first,
    // then processors, configuration words, symbols and placement. The first stage that fails has
    // written the message, and no later one runs to overwrite it.
    Case make() {
        Case c;
        makeObjects(c);
        if (!makeCommands(c))
            return c;
        if (!checkProcessor(c) || !checkConfiguration(c) || !checkSymbols(c) || !place(c))
            return c;
        return c;
    }

private:
    std::mt19937 random;
    // Kept in declaration order, which decides both between equal holes in placeUnassigned and
    // between share banks of the same name in bankNamed.
    std::vector<Bank> banks;
    bool stackSet = false;
    uint32_t stackSize = 0;
    // Empty when the STACK line has no RAM=, in which case the stack is placed like an undirected
    // section.
    std::string stackRegion;
    std::string udataRegion; // the RAM= of the SECTION directive of ".u"

    // Yields 0 to n - 1, so n must not be 0; callers that index a list check first that it is not
    // empty. chance(n) is true about once in n draws.
    unsigned pick(unsigned n) { return static_cast<unsigned>(random() % n); }
    bool chance(unsigned n) { return pick(n) == 0; }

    // The objects mostly share one device and one mode, so that enough links get past the
    // processor check; the rarer draws below each bring in one kind of disagreement.
    void makeObjects(Case& c) {
        const Device base = DEVICES[pick(std::size(DEVICES))];
        const bool extended = chance(4);
        const unsigned count = 1 + pick(4);
        for (unsigned k = 0; k < count; ++k) {
            // The first object is never a member, because it is the one that refers to "helper"
            // and so makes the linker take the member from the library. The later checks also rely
            // on its name always being "./m0.o".
            Object o;
            // The last of several objects may come from a library, quoted by its member name.
            o.member = k > 0 && k + 1 == count && chance(4);
            o.file = (o.member ? "m" : "./m") + std::to_string(k) + ".o";
            o.device = base.code;
            if (chance(8))
                o.device = DEVICES[pick(std::size(DEVICES))].code;
            if (chance(25))
                o.device = UNSUPPORTED;
            o.generic = chance(3);
            o.extended = chance(16) ? !extended : extended;
            o.whole = chance(14);
            // Up to two addresses out of 0x2007 to 0x2009. The small range makes clashes common,
            // and the two of one object may be equal, which is refused too, with the same file
            // named twice.
            if (chance(7))
                for (unsigned n = 1 + pick(2); n > 0; --n)
                    o.perAddress.push_back(0x2007 + pick(3));
            o.declarations = chance(12) ? (chance(4) ? 2 : 1) : 0;
            // Only the last object may define "_stksize" and only the first may hold ".u";
            // checkSymbols and place look at just those two objects.
            o.definesStksize = k + 1 == count && chance(12);
            if (k == 0 && chance(2))
                o.udata = std::vector<uint32_t>{0, 1, 3, 0x10, 0x40}[pick(5)];
            c.objects.push_back(o);
        }
    }

    std::string place(const std::string& file, int line) const {
        return "'" + file + ":" + std::to_string(line) + "'";
    }

    // Returns the first declared bank of that name within a kind, or null. A share bank declared
    // twice is therefore represented by its first declaration, and a code page is never found
    // because banks does not hold it.
    const Bank* bankNamed(const std::string& name) const {
        // A stack's RAM= is looked for among the data banks, then the share and the access banks.
        for (Kind kind : {Kind::dataBank, Kind::shareBank, Kind::accessBank})
            for (const Bank& bank : banks)
                if (bank.kind == kind && bank.name == name)
                    return &bank;
        return nullptr;
    }

    // One STACK line; false with the message when the reader or the linker refuses it.
    bool stackLine(std::vector<std::string>& lines, std::string& message) {
        // Lines count from 1 and this one is not yet added: with only the CODEPAGE line present,
        // the STACK line is number 2 and the message quotes './dev.lkr:2'.
        const int number = static_cast<int>(lines.size()) + 1;
        const std::string invalid = "Invalid attributes for STACK in " + place("./dev.lkr", number);
        // A malformed line is refused before the linker's own checks, so a bad second STACK line
        // gives this message and not the one about multiple definitions.
        if (chance(10)) {
            const char* bad[] = {"STACK",
                                 "STACK RAM=gpr0",
                                 "STACK SIZE=",
                                 "STACK size=4",
                                 "STACK SIZE=4 X=1",
                                 "STACK SIZE=4 SIZE=4",
                                 "STACK SIZE=4 PROTECTED",
                                 "STACK SIZE=4 RAM=gpr0 RAM=gpr0"};
            lines.push_back(bad[pick(std::size(bad))]);
            message = invalid;
            return false;
        }
        // Sizes of 0, of one byte, of a whole bank and one more, and numbers the reader cuts short.
        uint32_t size = pick(0x90);
        std::string text;
        std::string region;
        // Half the time a bank declared above this line is named. Otherwise a name that must fail
        // may be used: "page0" is a code page, and "gpr9" is never declared because at most four
        // regions are made, numbered 0 to 3.
        if (!banks.empty() && chance(2))
            region = banks[pick(static_cast<unsigned>(banks.size()))].name;
        else if (chance(6))
            region = chance(2) ? "page0" : "gpr9";
        // The target only steers the size towards the edges of a bank. Without RAM= the first bank
        // stands in for it, although the stack may end up in another.
        const Bank* target = region.empty() ? (banks.empty() ? nullptr : &banks[0]) : bankNamed(region);
        switch (pick(8)) {
        case 0:
            size = 0;
            break;
        case 1:
            size = 1;
            break;
        case 2:
            size = target ? target->size : 2;
            break;
        case 3:
            size = target ? target->size + 1 : 3;
            break;
        // Both texts stand for the largest 32-bit number: the decimal one is too big for 32 bits
        // and is expected to be read as 0xFFFFFFFF. No bank here can hold such a stack.
        case 4:
            size = 0xFFFFFFFF;
            text = chance(2) ? "0xFFFFFFFF" : "99999999999";
            break;
        // A prefix without digits counts as 0, and in the next case digits followed by a letter
        // count up to the letter, so "17k" is 17.
        case 5:
            text = "0x";
            size = 0;
            break;
        case 6:
            text = std::to_string(size) + "k";
            break;
        default:
            break;
        }
        if (text.empty()) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, chance(2) ? "0x%X" : (chance(2) ? "0X%x" : "%u"), size);
            text = buffer;
        }
        std::string line = "STACK SIZE=" + text;
        if (!region.empty())
            line = chance(2) ? line + " RAM=" + region : "STACK RAM=" + region + " SIZE=" + text;
        lines.push_back(line);
        // A second STACK line is refused before its region is looked up, so one that names an
        // undeclared region still gives the message about multiple definitions.
        if (stackSet) {
            message = "multiple STACK definitions ";
            return false;
        }
        // The lookup sees only the banks declared so far, which makes a region declared further
        // down the file undefined for this line.
        if (!region.empty() && !bankNamed(region)) {
            message = "undefined DATABANK/SHAREBANK '" + region + "' for STACK. ";
            return false;
        }
        stackSet = true;
        stackSize = size;
        stackRegion = region;
        return true;
    }

    // Builds the command file line by line and stops at the first one refused. Each line is added
    // before it is judged, so the file written for a failing case ends with the offending line.
    bool makeCommands(Case& c) {
        std::vector<std::string> lines{"CODEPAGE NAME=page0 START=0x0 END=0x7FF"};
        const unsigned regions = pick(5);
        // The STACK line stands among the regions, so that some name a region declared only later.
        const unsigned stackAt = chance(5) ? regions + 1 : pick(regions + 1);
        // A position past the last region means that the line is left out. When only this one is
        // drawn within range, it is simply the sole STACK line and is accepted like any other.
        const unsigned secondStackAt = chance(12) ? pick(regions + 1) : regions + 2;
        std::string message;
        auto fail = [&](const std::string& text) {
            for (const std::string& line : lines)
                c.commands += line + "\n";
            c.expected.message = text;
            return false;
        };
        unsigned accessCount = 0;
        // One turn more than there are regions, so that a STACK line can also stand after the last
        // of them; the break below keeps that turn from adding a region.
        for (unsigned k = 0; k <= regions; ++k) {
            if ((k == stackAt && !stackLine(lines, message)) ||
                (k == secondStackAt && !stackLine(lines, message)))
                return fail(message);
            if (k == regions)
                break;
            const uint32_t sizes[] = {1, 2, 3, 0x10, 0x40, 0x80};
            // Regions start 0x100 apart and are at most 0x80 long, so they never overlap. The
            // braces evaluate from left to right, which fixes the order of the size and protection
            // draws for a seed.
            Bank bank{Kind::dataBank, "", 0x100 * k, sizes[pick(std::size(sizes))], chance(5), 0, 0};
            const unsigned kind = pick(6);
            // Points into banks, so it must not be used after the push_back at the end of the
            // turn, which may move the elements.
            const Bank* shared = nullptr;
            for (const Bank& known : banks)
                if (known.kind == Kind::shareBank)
                    shared = &known;
            if (kind == 0) {
                // A share bank may be declared again with its size.
                bank.kind = Kind::shareBank;
                bank.name = "sh";
                if (shared && !chance(6))
                    bank.size = shared->size;
            } else if (kind == 1) {
                bank.kind = Kind::accessBank;
                bank.name = "acc" + std::to_string(accessCount++);
            } else {
                bank.name = "gpr" + std::to_string(k);
            }
            const char* keyword = bank.kind == Kind::dataBank    ? "DATABANK"
                                  : bank.kind == Kind::shareBank ? "SHAREBANK"
                                                                 : "ACCESSBANK";
            char line[160];
            // END is the last location and not the one after it: 0x10 locations from 0x200 give
            // END=0x20F.
            std::snprintf(line, sizeof line, "%s NAME=%s START=0x%X END=0x%X%s", keyword, bank.name.c_str(),
                          bank.start, bank.start + bank.size - 1, bank.isProtected ? " PROTECTED" : "");
            lines.push_back(line);
            if (bank.kind == Kind::shareBank && shared && shared->size != bank.size)
                return fail("inconsistent length definitions of SHAREBANK 'sh' ");
            bank.holeStart = bank.start;
            bank.holeSize = bank.size;
            banks.push_back(bank);
        }
        // A directive for ".u" in a data bank, and now and then one for ".stack", which no input holds.
        std::vector<std::string> dataBanks;
        for (const Bank& bank : banks)
            if (bank.kind == Kind::dataBank)
                dataBanks.push_back(bank.name);
        if (c.objects[0].udata && !dataBanks.empty() && chance(2)) {
            udataRegion = dataBanks[pick(static_cast<unsigned>(dataBanks.size()))];
            lines.push_back("SECTION NAME=.u RAM=" + udataRegion);
        }
        if (!dataBanks.empty() && chance(6))
            lines.push_back("SECTION NAME=.stack RAM=" +
                            dataBanks[pick(static_cast<unsigned>(dataBanks.size()))]);
        for (const std::string& line : lines)
            c.commands += line + "\n";
        // References to the stack's symbols, mostly only when there is a stack to give them values.
        c.objects[0].refersToStack = stackSet ? chance(2) : chance(10);
        return true;
    }

    // The first loop picks the device: that of the first object that is not generic, or of the
    // first object when all are generic. The second holds each object against it. A generic
    // CORE14_OTHER followed by a plain CORE14 links for CORE14, since the families match; a plain
    // CORE14_OTHER there would be refused.
    bool checkProcessor(Case& c) {
        auto unsupported = [&](const Object& o) {
            c.expected.message = "Unsupported processor type in file '" + o.file + "'";
            return false;
        };
        uint16_t device = 0;
        for (size_t k = 0; k < c.objects.size(); ++k) {
            const Object& o = c.objects[k];
            if (o.device == UNSUPPORTED)
                return unsupported(o);
            if (k == 0)
                device = o.device;
            if (!o.generic) {
                device = o.device;
                break;
            }
        }
        for (size_t k = 0; k < c.objects.size(); ++k) {
            const Object& o = c.objects[k];
            if (o.device == UNSUPPORTED)
                return unsupported(o);
            if (o.generic ? familyOf(o.device) != familyOf(device) : o.device != device) {
                c.expected.message = "processor types do not agree across all input files.";
                return false;
            }
            // Checked within the same pass, so an earlier object's mode clash is reported ahead of
            // a later object's processor clash, while for one object the processor comes first.
            if (o.extended != c.objects[0].extended) {
                c.expected.message = "mixing extended and non-extended mode modules not allowed.";
                return false;
            }
        }
        c.expected.device = device;
        c.expected.extended = c.objects[0].extended;
        return true;
    }

    // The three names carry over from object to object and the pairs are checked after each one,
    // so the message belongs to the first object that completes a forbidden pair. Within that
    // object the order of the checks decides: duplicate declarations, duplicate addresses, then
    // the pairs.
    bool checkConfiguration(Case& c) {
        std::string declaration, whole, perAddress;
        std::vector<std::pair<uint32_t, std::string>> owners;
        auto fail = [&](const std::string& text) {
            c.expected.message = text;
            return false;
        };
        const std::string eitherPragma = "cannot be used with either Kestrine Vecc's #pragma config "
                                         "directive or ZELASM's CONFIG directive "
                                         "(found in '";
        for (const Object& o : c.objects) {
            for (int n = 0; n < o.declarations; ++n) {
                // Two entries in one object are refused as well, and the message then quotes the
                // same file in both places.
                if (!declaration.empty())
                    return fail("The _CONFIG_DECL macro can only be specified in one module.  Found in '" +
                                o.file + "', previously found in '" + declaration + "'");
                declaration = o.file;
            }
            // The sections in number order: ".config" is made before the per-address ones.
            if (o.whole)
                whole = o.file;
            for (uint32_t address : o.perAddress) {
                perAddress = o.file;
                auto owner = std::find_if(owners.begin(), owners.end(),
                                          [&](const auto& known) { return known.first == address; });
                if (owner != owners.end())
                    return fail("Configuration settings have been specified for address " + hex8(address) +
                                " in more than one object module.  Found in '" + o.file +
                                "', previously found in '" + owner->second + "'");
                owners.emplace_back(address, o.file);
            }
            // An object that brings all three forms ends here, because this pair is tested before
            // the two that involve the declaration.
            if (!whole.empty() && !perAddress.empty())
                return fail("ZELASM's __CONFIG directive (found in '" + whole + "') " + eitherPragma +
                            perAddress + "')");
            if (!declaration.empty() && !whole.empty())
                return fail("The _CONFIG_DECL macro (found in '" + declaration +
                            "') cannot be used with ZELASM's __CONFIG directive (found in '" + whole + "')");
            if (!declaration.empty() && !perAddress.empty())
                return fail("The _CONFIG_DECL macro (found in '" + declaration + "') " + eitherPragma +
                            perAddress + "')");
        }
        return true;
    }

    // A STACK line makes the linker define "_stack" and "_stksize" itself. An object's own
    // "_stksize" is then a second definition, and without the line a reference to "_stack" has
    // nothing to resolve to.
    bool checkSymbols(Case& c) {
        if (stackSet && c.objects.back().definesStksize) {
            c.expected.message = "symbol '_stksize' has multiple definitions.";
            return false;
        }
        if (!stackSet && c.objects[0].refersToStack) {
            c.expected.message = "could not find definition of symbol '_stack' in file './m0.o'.";
            return false;
        }
        return true;
    }

    // Every bank keeps one hole at most: a placement takes the start of it.
    static void take(Bank& bank, uint32_t length) {
        // The caller must have checked that length fits, or the unsigned size would wrap. Taking 3
        // from a hole of 0x10 at 0x100 leaves 0xD at 0x103; taking it all leaves size 0 and a
        // start just past the bank.
        bank.holeStart += length;
        bank.holeSize -= length;
    }

    // Tries the named bank alone and never falls back to another. A length of 0 fits even when the
    // bank is full, unlike in placeUnassigned.
    bool placeAssigned(Case& c, const std::string& section, Bank& bank, uint32_t length, uint32_t& start) {
        if (length > bank.holeSize) {
            c.expected.message = "section '" + section + "' has a memory '" + bank.name +
                                 "' which can not fit the section. Section '" + section +
                                 "' length=" + hex8(length) + ".";
            return false;
        }
        start = bank.holeStart;
        take(bank, length);
        return true;
    }

    // The unprotected data bank with the smallest free hole that takes the section, the first declared of
    // equal ones; banks without a free hole take nothing.
    bool placeUnassigned(Case& c, const std::string& section, uint32_t length, uint32_t& start) {
        // The strict comparison keeps the first of equal holes: with holes of 0x40, 0x10 and 0x10,
        // a section of 3 goes into the second bank.
        Bank* best = nullptr;
        for (Bank& bank : banks)
            if (bank.kind == Kind::dataBank && !bank.isProtected && bank.holeSize > 0 &&
                length <= bank.holeSize && (!best || bank.holeSize < best->holeSize))
                best = &bank;
        if (!best) {
            // Unlike the message for a named bank, this one ends without a full stop, and the
            // comparison covers the whole text.
            c.expected.message = "section '" + section + "' can not fit the section. Section '" + section +
                                 "' length=" + hex8(length);
            return false;
        }
        start = best->holeStart;
        take(*best, length);
        return true;
    }

    // The name must be known, as there is no check for null: stackLine has verified the stack's
    // region, and that of ".u" was taken from the declared data banks.
    Bank& firstNamed(const std::string& name) { return const_cast<Bank&>(*bankNamed(name)); }

    bool placeStack(Case& c) {
        c.expected.stack = true;
        c.expected.stackSize = stackSize;
        // Comparing the number of full banks before and after shows whether this placement used up
        // a bank. A stack of size 0 leaves the count as it was.
        auto full = [&] {
            return std::count_if(banks.begin(), banks.end(),
                                 [](const Bank& bank) { return bank.holeSize == 0; });
        };
        const auto fullBefore = full();
        const bool placed =
            stackRegion.empty()
                ? placeUnassigned(c, ".stack", stackSize, c.expected.stackStart)
                : placeAssigned(c, ".stack", firstNamed(stackRegion), stackSize, c.expected.stackStart);
        c.expected.stackFillsBank = full() > fullBefore;
        return placed;
    }

    // The stack goes before the directed ".u" when RAM= names its bank, after it otherwise; an undirected
    // ".u" waits for the sections placed largest first. Code always finds room.
    bool place(Case& c) {
        const bool assigned = stackSet && !stackRegion.empty();
        // The start of ".u" is not compared with the executable; it is placed only for the room it
        // takes from the stack and for its own failure message.
        uint32_t ignored = 0;
        if (assigned && !placeStack(c))
            return false;
        const std::optional<uint32_t> udata = c.objects[0].udata;
        if (udata && !udataRegion.empty() &&
            !placeAssigned(c, ".u", firstNamed(udataRegion), *udata, ignored))
            return false;
        if (stackSet && !assigned && !placeStack(c))
            return false;
        if (udata && udataRegion.empty() && !placeUnassigned(c, ".u", *udata, ignored))
            return false;
        return true;
    }
};

// The same seed always gives the same case, so the last test counts the endings of exactly the
// links that the shards run.
Case randomCase(unsigned seed) {
    return Model(seed).make();
}

// Builds the real object that the model's description stands for. The ".t" section gives the
// symbols defined here a section to belong to.
CoffBuilder objectOf(const Object& o, unsigned index, bool usesMember) {
    CoffBuilder b =
        objectFor("m" + std::to_string(index) + ".o", o.device,
                  static_cast<uint16_t>((o.generic ? F_GENERIC : 0) | (o.extended ? F_EXTENDED : 0)));
    const int code = b.section(".t" + std::to_string(index), STYP_TEXT, 0, {0, 0});
    if (o.whole)
        b.section(".config", STYP_TEXT, 0x2007, {0, 0});
    // The index and counter make each name unique, so these sections are never merged by name and
    // only their addresses can clash.
    for (size_t n = 0; n < o.perAddress.size(); ++n)
        b.section(".config_" + std::to_string(index) + "_" + std::to_string(n), STYP_TEXT, o.perAddress[n],
                  {0, 0});
    if (o.udata)
        b.bssSection(".u", 0, 0, *o.udata);
    for (int n = 0; n < o.declarations; ++n)
        b.symbol("_configuration", 0, static_cast<int16_t>(code), C_STAT);
    // Section number 0 with external class is how COFF marks a symbol that is referred to but not
    // defined.
    if (o.refersToStack) {
        b.symbol("_stack", 0, 0, C_EXT);
        b.symbol("_stksize", 0, 0, C_EXT);
    }
    if (o.definesStksize)
        b.symbol("_stksize", 0, static_cast<int16_t>(code), C_EXT);
    if (o.member)
        b.symbol("helper", 0, static_cast<int16_t>(code), C_EXT);
    else if (usesMember)
        b.symbol("helper", 0, 0, C_EXT);
    return b;
}

// The map file's row of the stack, a whole line: name, kind, address, memory and size in bytes.
std::string stackRow(uint32_t start, uint32_t size) {
    // The leading line break and the closing "\r\n" make the search match a complete row and not
    // the tail of a longer one. A stack at 0x100 shows as 0x000100.
    char row[128];
    std::snprintf(row, sizeof row, "\n%25s %10s   0x%06x %10s   0x%06x\r\n", ".stack", "udata", start, "data",
                  size);
    return row;
}

void checkLink(unsigned seed) {
    const Case c = randomCase(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + c.commands);
    LinkDir dir;
    dir.write("dev.lkr", c.commands);
    std::vector<std::string> arguments{"dev.lkr"};
    const bool usesMember = c.objects.back().member;
    for (size_t k = 0; k < c.objects.size(); ++k) {
        // Only the first object refers to "helper", and only when the case has a member; nothing
        // else would make the linker take it from the library.
        CoffBuilder object = objectOf(c.objects[k], static_cast<unsigned>(k), usesMember && k == 0);
        if (c.objects[k].member) {
            dir.library("lib.lib", {object});
            arguments.insert(arguments.end(), {"/l", ".", "lib.lib"});
        } else {
            const std::string name = "m" + std::to_string(k) + ".o";
            dir.write(name, object);
            arguments.push_back(name);
        }
    }
    arguments.insert(arguments.end(), {"/m", "t.map"});
    ProgramRun run = dir.link(arguments);
    const Expected& expected = c.expected;
    expectLinkEnding(dir, run, expected.message);
    // A fatal failure inside expectLinkEnding returns only from that function, so it has to be
    // asked for here before the executable is read.
    if (testing::Test::HasFatalFailure() || !expected.message.empty())
        return;
    std::unique_ptr<Coff> out = dir.read();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->cOptHdr.proc_type & 0xFFFF, expected.device);
    EXPECT_EQ((out->cFileHdr.f_flags & F_EXTENDED) != 0, expected.extended);
    // The device is a whole device, whatever the objects it came from were built for.
    EXPECT_EQ(out->cFileHdr.f_flags & F_GENERIC, 0);
    const std::string map = dir.text("t.map");
    auto header = out->cScnHdr.find(".stack");
    if (!expected.stack) {
        EXPECT_EQ(header, out->cScnHdr.end());
        EXPECT_EQ(map.find(" .stack "), std::string::npos) << map;
        return;
    }
    ASSERT_NE(header, out->cScnHdr.end());
    // An exact comparison: the stack is plain uninitialised data with no further flag, also when
    // it lies in a share or access bank.
    EXPECT_EQ(header->second.s_flags, uint32_t{STYP_BSS});
    EXPECT_EQ(header->second.s_size, expected.stackSize);
    const uint32_t start = expected.stackStart;
    EXPECT_EQ(header->second.s_paddr, start);
    EXPECT_NE(map.find(stackRow(start, expected.stackSize)), std::string::npos) << map;
    // These are values the linker supplied, as the first object holds only references.
    if (c.objects[0].refersToStack) {
        EXPECT_EQ(valueOf(*out, "_stack"), start);
        EXPECT_EQ(valueOf(*out, "_stksize"), expected.stackSize);
    }
}

} // namespace

// 600 seeds in shards, so that a build with the sanitizers stays within a test's time.
constexpr unsigned kSeedsPerShard = 100;

class LinkStackModelShard : public testing::TestWithParam<unsigned> {};

TEST_P(LinkStackModelShard, RandomLinksEndAsTheModelSays) {
    // Shard 0 covers seeds 1 to 100 and shard 5 covers 501 to 600. The number of shards must stay
    // equal to the factor in the loop of the last test, or the two cover different seeds.
    const unsigned first = GetParam() * kSeedsPerShard + 1;
    for (unsigned seed = first; seed < first + kSeedsPerShard; ++seed)
        checkLink(seed);
}

INSTANTIATE_TEST_SUITE_P(Shards, LinkStackModelShard, testing::Range(0u, 6u));

// Starts no link: it checks the model's device list against the project's table, then counts the
// endings the model predicts, so that a change to the generator cannot quietly leave a message
// untested.
TEST(LinkStackModel, TheSeedsReachEveryEnding) {
    EXPECT_FALSE(isDvsProcTypeSupported(UNSUPPORTED));
    for (const Device& device : DEVICES)
        EXPECT_EQ(getInstSet(convertDvsProcType(device.code)), device.family) << device.code;
    std::map<std::string, int> endings;
    int stacks = 0, fullBank = 0, members = 0;
    for (unsigned seed = 1; seed <= 6 * kSeedsPerShard; ++seed) {
        const Case c = randomCase(seed);
        const std::string& message = c.expected.message;
        // The first 24 characters are enough to separate the kinds while dropping most names and
        // numbers; they still tell ".stack" from ".u" and the two forms of the _CONFIG_DECL
        // message apart. The list below must use the same length.
        const std::string kind =
            message.empty() ? "linked" : message.substr(0, std::min<size_t>(24, message.size()));
        ++endings[kind];
        // Counts messages that quote a library member: members appear as 'm3.o', while objects
        // given directly start with './m'.
        members += message.find("in '"
                                "m") != std::string::npos ||
                   message.find("file 'm") != std::string::npos;
        if (message.empty() && c.expected.stack) {
            ++stacks;
            fullBank += c.expected.stackFillsBank;
        }
    }
    // Looking up an ending that never came adds it with a count of 0, so it fails the comparison
    // under its own name.
    for (const char* ending :
         {"linked", "Invalid attributes for S", "multiple STACK definitio", "undefined DATABANK/SHARE",
          "Unsupported processor ty", "processor types do not a", "mixing extended and non-",
          "The _CONFIG_DECL macro c", "The _CONFIG_DECL macro (", "Configuration settings h",
          "ZELASM's __CONFIG direct", "symbol '_stksize' has mu", "could not find definitio",
          "section '.stack' has a m", "section '.stack' can not", "section '.u' has a memor",
          "section '.u' can not fit"})
        EXPECT_GT(endings[ending], 2) << ending;
    EXPECT_GT(stacks, 30);
    EXPECT_GT(fullBank, 2);
    EXPECT_GT(members, 2);
}
