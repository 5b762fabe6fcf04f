/*
 * Reads a signal file into lookup tables and answers the builder's queries from them. parse cuts
 * the text into lines, drops what follows a '#' and gives the keyword and its words to addLine,
 * which sends them on to addSignal, addMember or the reserved words. The order of lines matters: a
 * register has to be declared before an inject or trace line names it. A bad line makes parse
 * fail, and read then discards the partly filled object.
 */
#include "SimulatorSignals.h"

#include "AsciiText.h"
#include "FileAccess.h"
#include "ListEnums.h"
#include "TextLines.h"
#include "TextRules.h"

#include <new>
#include <sstream>

namespace stimforge {

namespace {

constexpr int kWidestSignal = 32;

// Signal names as TSL writes them: ASCII letters, digits, "_" and the "." of a bit field, whatever the
// user's language (a single-byte locale's letter classes count accented bytes as letters).
bool isSignalName(const std::string& name) {
    // The first character must be a letter and the last may not be a dot, so 'PORTB.RB0' passes
    // while '1A' and 'A.' are refused.
    if (name.empty() || !isAsciiLetter(name[0]))
        return false;
    for (char c : name)
        if (!isAsciiWordCharacter(c) && c != '.')
            return false;
    return name.back() != '.';
}

bool isWord(const std::string& word) {
    for (char c : word)
        if (!isAsciiWordCharacter(c))
            return false;
    return !word.empty();
}

// "NAME:WIDTH"; false when the width is missing or outside 1 to 32.
bool splitWidth(const std::string& word, std::string& name, int& width) {
    size_t colon = word.find(':');
    // One or two characters must follow the colon, which keeps the sum below at 99 or less.
    // 'ADRES:10' gives 1, then 10; 'ADRES:33' gets through the loop and fails the range test at
    // the end.
    if (colon == std::string::npos || colon + 1 >= word.size() || word.size() - colon - 1 > 2)
        return false;
    name = word.substr(0, colon);
    width = 0;
    for (size_t i = colon + 1; i < word.size(); ++i) {
        if (!isAsciiDigit(word[i]))
            return false;
        width = width * 10 + (word[i] - '0');
    }
    return width >= 1 && width <= kWidestSignal;
}

} // namespace

std::optional<SimulatorSignals> SimulatorSignals::read(const std::string& path, std::string& error) {
    std::string text;
    FileRead read = readFile(path, text, kLargestFile);
    if (read.outcome == FileRead::TooLarge) {
        error = "is larger than " + std::to_string(kLargestFile) + " bytes";
        return std::nullopt;
    }
    if (!read) {
        error = read.outcome == FileRead::NoMemory ? "is more than memory holds" : "cannot be read";
        return std::nullopt;
    }
    // readFile reports its own lack of memory as an outcome; this catches the allocations made
    // while parsing, so the caller gets a reason in both cases.
    try {
        SimulatorSignals signals;
        if (!signals.parse(text, error))
            return std::nullopt;
        return signals;
    } catch (const std::bad_alloc&) {
        error = "is more than memory holds";
        return std::nullopt;
    }
}

bool SimulatorSignals::parse(const std::string& text, std::string& error) {
    int number = 0;
    bool ok = true;
    forEachLine(text, [&](std::string_view whole) {
        ++number;
        std::istringstream words(std::string(whole.substr(0, whole.find('#'))));
        std::string keyword;
        // Blank and comment-only lines have no keyword and are passed over, but they were counted
        // above, so the number in a message matches the file's own lines.
        if (!(words >> keyword))
            return true;
        std::vector<std::string> rest;
        for (std::string word; words >> word;)
            rest.push_back(word);
        std::string reason;
        if (!addLine(keyword, rest, reason)) {
            // The reason quotes the word as the file holds it: a control byte there would end the message
            // where it is printed, or reach the terminal as a command.
            error = "line " + std::to_string(number) + ": " + printableText(reason);
            return ok = false;
        }
        return true;
    });
    return ok;
}

bool SimulatorSignals::addLine(const std::string& keyword, const std::vector<std::string>& words,
                               std::string& error) {
    if (keyword == "device") {
        if (words.size() != 1 || !isWord(words[0])) {
            error = "a device line names one device";
            return false;
        }
        cDevice = words[0];
        return true;
    }
    // Words are taken from left to right and the first bad one ends the line, with the words
    // before it already added.
    for (const std::string& word : words) {
        std::string name = word;
        int width = 1;
        bool ok = true;
        if (keyword == "pins") {
            // Type -1 keeps a pin out of cFields, so GetSFRFieldType finds nothing for it and an
            // inject or trace line cannot name it.
            ok = addSignal(1, -1, word, {kSingleBits, kPins, kAdvancedPins}, error);
        } else if (keyword == "registers" || keyword == "fields") {
            if (!splitWidth(word, name, width)) {
                error = "'" + word + "' is not NAME:WIDTH with a width of 1 to 32";
                return false;
            }
            bool field = keyword == "fields";
            if (field && name.find('.') == std::string::npos) {
                error = "the bit field '" + name + "' does not name its register (REGISTER.FIELD)";
                return false;
            }
            // 'STATUS.C:1' becomes kBitType and 'ADCON0.CHS:4' becomes kFieldType, both going to
            // the two field lists. A register is kRegisterType whatever its width.
            ok = field ? addSignal(width, width == 1 ? kBitType : kFieldType, name,
                                   {kBitFields, kAdvancedFields}, error)
                       : addSignal(width, kRegisterType, name, {kRegisters, kAdvancedRegisters}, error);
        } else if (keyword == "inject") {
            // Inject and trace words are bare names; addMember takes the width from the register's
            // earlier declaration.
            ok = addMember(word, {kInjectDemand, kInjectPc, kInjected}, error);
        } else if (keyword == "trace") {
            ok = addMember(word, {kTraceDemand, kTracePc, kTraced}, error);
        } else if (keyword == "reserved") {
            if (!isWord(word)) {
                error = "'" + word + "' is not a word";
                return false;
            }
            // Stored in lower case because IsTSLReservedWord lowers the token it looks up, which
            // makes the match ignore case.
            cReserved.insert(lowerCase(word));
        } else {
            error = "'" + keyword + "' is none of device, pins, registers, fields, inject, trace, reserved";
            return false;
        }
        if (!ok)
            return false;
    }
    return true;
}

bool SimulatorSignals::addSignal(int width, int type, const std::string& name,
                                 std::initializer_list<int> lists, std::string& error) {
    if (!isSignalName(name)) {
        error = "'" + name + "' is not a signal name";
        return false;
    }
    // cWidths holds pins as well as registers and fields, so one name cannot serve as two kinds of
    // signal. Both checks come before the first write, so a refused name changes no table.
    if (cWidths.count(name)) {
        error = "'" + name + "' is named twice";
        return false;
    }
    cWidths[name] = width;
    if (type >= 0)
        cFields[name] = {type, width};
    // Names are appended, so each list keeps the order in which the file declares them.
    for (int list : lists)
        cLists[list].push_back({name, width});
    return true;
}

bool SimulatorSignals::addMember(const std::string& name, std::initializer_list<int> lists,
                                 std::string& error) {
    auto field = cFields.find(name);
    // The type test also refuses bit fields, which share cFields with the registers.
    if (field == cFields.end() || field->second.type != kRegisterType) {
        error = "'" + name + "' is not a register named before";
        return false;
    }
    for (int list : lists)
        cLists[list].push_back({name, field->second.width});
    return true;
}

// An idType that no line has filled gives null rather than an empty enumeration.
std::unique_ptr<StimSignalEnum> SimulatorSignals::GetStimNames(int idType) {
    auto it = cLists.find(idType);
    if (it == cLists.end())
        return nullptr;
    return std::make_unique<SignalListEnum>(it->second);
}

bool SimulatorSignals::IsTSLReservedWord(const std::string& token) {
    return cReserved.count(lowerCase(token)) != 0;
}

std::optional<SfrFieldType> SimulatorSignals::GetSFRFieldType(const std::string& name) {
    // The lookup is case-sensitive, unlike the one for reserved words: the name must be spelled as
    // in the file.
    auto it = cFields.find(name);
    if (it == cFields.end())
        return std::nullopt;
    return it->second;
}

} // namespace stimforge
