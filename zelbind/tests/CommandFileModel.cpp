/*
 * Works out, on text alone, what a command file should lead to, and makes random command files
 * from a seed. A Reader splits the text into lines, turns each directive into a text such as
 * "AddLibPath(lib)" and throws a Refusal at the first error; readCommandFile returns the calls
 * recorded up to then with that error. intakeRefusal and linkStartFailure take such call texts
 * apart again with parseCall, so the form the Reader writes and the form they expect must change
 * together. Maker draws its choices from one random generator, which makes the order of its draws
 * part of the result. endingOf reduces an outcome to a short class without the names in it.
 */
#include "CommandFileModel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

namespace cmdmodel {
namespace {

// A fixed set of six characters, independent of the locale, and usable with a negative char, which
// std::isspace does not allow.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Control characters are shown as \x and two digits in every message.
std::string shown(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Where char is signed, the bytes of a UTF-8 character are negative and would pass the
        // test for values below 0x20; the cast prevents that.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            // Room for the backslash, the x, two digits and the closing NUL: byte 1 becomes \x01.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

// A bad keyword is quoted with at most its first 256 bytes, never cut inside a UTF-8 character.
std::string shownToken(const std::string& token) {
    // Exactly 256 bytes are still shown whole, without the dots.
    if (token.size() <= 256)
        return shown(token);
    size_t cut = 256;
    // token[cut] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) its
    // character began earlier, so the cut moves back: a two-byte character at 255 and 256 gives a
    // cut at 255 and is left out whole.
    while (cut > 0 && (static_cast<unsigned char>(token[cut]) & 0xC0) == 0x80)
        --cut;
    // The limit applies to the bytes before escaping, so the message can show more than 256
    // characters.
    return shown(token.substr(0, cut)) + "...";
}

// Pads to eight lower-case digits, 255 giving 0x000000ff. intakeRefusal reads this form back in
// base 16.
std::string hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

int digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Larger than either base, so one comparison with the base rejects other characters, and a
    // letter in a decimal number fails the same comparison by its value of 10 or more.
    return 99;
}

// A number as the text gives it: hexadecimal after "?x" in a text of three or more characters, decimal
// otherwise; a sign, a second 0x in hexadecimal, digits up to the first that is none; 32 bits, the
// largest value on overflow. A NUL byte ends the text.
uint32_t number(const std::string& whole) {
    std::string text = whole.substr(0, whole.find('\0'));
    // The first character is not looked at: "1x10" is hexadecimal and gives 16. "0x" is too short
    // and "-0x1" has its x in third place, so both are read as decimal and stop after the 0.
    bool hex = text.size() >= 3 && (text[1] == 'x' || text[1] == 'X');
    unsigned base = hex ? 16 : 10;
    size_t k = hex ? 2 : 0;
    while (k < text.size() && isSpace(text[k]))
        ++k;
    bool negative = false;
    if (k < text.size() && (text[k] == '+' || text[k] == '-'))
        negative = text[k++] == '-';
    // "0x0x1F" therefore gives 31. The prefix is skipped after the sign, so "0x-0x1F" is read as
    // minus 31.
    if (hex && k + 2 < text.size() && text[k] == '0' && (text[k + 1] == 'x' || text[k + 1] == 'X') &&
        digit(text[k + 2]) < 16)
        k += 2;
    uint64_t value = 0;
    bool overflow = false;
    for (; k < text.size() && static_cast<unsigned>(digit(text[k])) < base; ++k) {
        value = value * base + static_cast<unsigned>(digit(text[k]));
        // The value is at most 0xFFFFFFFF before each step, so the multiplication cannot wrap 64
        // bits. Holding it at the limit keeps that true for any number of further digits.
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    // Comes before the sign is applied: a number too large gives the largest value even after a
    // minus.
    if (overflow)
        return 0xFFFFFFFFu;
    uint32_t result = static_cast<uint32_t>(value);
    // Unsigned subtraction wraps, so "-1" gives 0xFFFFFFFF, which memory() then refuses as an END.
    return negative ? 0u - result : result;
}

// The name after its last directory separator.
std::string namePart(const std::string& name) {
    size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The extension must be passed in lower case and with its dot, since only the name's side is
// lowered: "b.LIB" matches ".lib".
bool hasExtension(const std::string& name, const std::string& ext) {
    std::string part = namePart(name);
    size_t dot = part.rfind('.');
    // Something must stand before the extension, so a file called just ".o" is refused. The test
    // looks at the name part, so "dir/.o" fails as well.
    if (dot == std::string::npos || part.size() <= ext.size())
        return false;
    std::string e = part.substr(dot);
    if (e.size() != ext.size())
        return false;
    for (size_t k = 0; k < e.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(e[k])) != ext[k])
            return false;
    return true;
}

// One line of a command file, read from left to right.
class Line {
public:
    explicit Line(std::string text) : cText(std::move(text)) {}

    // Takes everything up to the next white space, with quotes as ordinary characters. False means
    // that the line is used up, which is how the loops in readLine and attributes end.
    bool word(std::string& out) {
        skipSpace();
        out.clear();
        while (cPos < cText.size() && !isSpace(cText[cPos]))
            out += cText[cPos++];
        return !out.empty();
    }

    // A token in which double quotes group white space and are dropped; none when a quote stays open or
    // nothing is left.
    bool quotedToken(std::string& out) {
        out.clear();
        skipSpace();
        bool quoted = false;
        // Counts kept characters, not quotes, so a bare pair of quotes yields no token.
        bool any = false;
        while (cPos < cText.size()) {
            char c = cText[cPos++];
            // A quote may open or close in the middle of a token: n"q".o is read as nq.o.
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            if (!quoted && isSpace(c))
                break;
            out += c;
            any = true;
        }
        // With an open quote the rest of the line has been swallowed, so a caller cannot go on
        // after false and has to refuse.
        return any && !quoted;
    }

    // Nothing but white space is left.
    bool atEnd() {
        skipSpace();
        return cPos == cText.size();
    }

private:
    void skipSpace() {
        while (cPos < cText.size() && isSpace(cText[cPos]))
            ++cPos;
    }

    std::string cText;
    // Index of the next unread byte. It does not pass the size of the text, which lets atEnd
    // compare for equality.
    size_t cPos = 0;
};

// Thrown to abandon the whole reading, from however deep in included files, and caught in
// readCommandFile, where the message becomes the outcome's error.
struct Refusal {
    std::string message;
};

// Carries out one reading. The directive methods append to calls as they go, and an include reads
// its file on the spot, so the order of calls is the order of reading across both files. The list
// of files read is not reset, so each reading needs a Reader of its own.
class Reader {
public:
    Reader(const std::string& includable, const std::string& includedText)
        : cIncludable(includable), cIncludedText(includedText) {}

    // The first file must be named with a leading "./", because include() drops two characters
    // from that name to get the bare one.
    void read(const std::string& text, const std::string& file) {
        // Entered before the first line is read, so a file that includes itself is already on the
        // list when include() looks.
        cRead.push_back(file);
        // Counts from 1. Blank lines count too, since lines() keeps them as empty strings.
        int number = 0;
        for (std::string& line : lines(text))
            readLine(line, file, ++number);
    }

    // Keeps what was recorded before a Refusal, because nothing is taken back when a directive
    // fails halfway.
    std::vector<std::string> calls;

private:
    // Lines end at a line feed, at carriage returns before one, or at a carriage return alone.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> result;
        std::string line;
        // Tells whether bytes have come since the last line end. A text ending in a line feed gets
        // no extra empty line, and a last line without an ending is still returned.
        bool open = false;
        for (size_t k = 0; k < text.size(); ++k) {
            char c = text[k];
            if (c == '\n' || c == '\r') {
                if (c == '\r') {
                    size_t j = k;
                    // Looks past the whole run of carriage returns. If a line feed follows, the
                    // run and the line feed are one ending; otherwise just this one carriage
                    // return ends a line. "a\r\r\nb" gives a and b, while "a\r\rb" gives a, an
                    // empty line and b.
                    while (j < text.size() && text[j] == '\r')
                        ++j;
                    if (j < text.size() && text[j] == '\n')
                        k = j;
                }
                result.push_back(line);
                line.clear();
                open = false;
            } else {
                line += c;
                open = true;
            }
        }
        if (open)
            result.push_back(line);
        return result;
    }

    void readLine(std::string text, const std::string& file, int number) {
        // Cut before any quote is looked at, so two slashes inside quotes start a comment too and
        // leave the quote open.
        size_t comment = text.find("//");
        if (comment != std::string::npos)
            text.erase(comment);
        // Holds the closing quote but not the opening one, which each message supplies:
        // './t.lkr:3'.
        const std::string place = shown(file) + ":" + std::to_string(number) + "'";
        Line line(text);
        std::string keyword;
        // LIBPATH and LKRPATH take one token and leave the rest, so another directive may follow
        // them. The others read to the end of the line, where a second keyword would count as a
        // file name or an attribute. Keywords must match in case.
        while (line.word(keyword)) {
            if (keyword == "LIBPATH")
                paths(line, "Illegal <libpath> for LIBPATH in '" + place, true);
            else if (keyword == "LKRPATH")
                paths(line, "Illegal <lkrpath> for LKRPATH in '" + place, false);
            else if (keyword == "FILES")
                files(line, "Illegal <filename> for FILES in '" + place);
            else if (keyword == "INCLUDE")
                includes(line, "Illegal <filename> for INCLUDE in '" + place);
            else if (keyword == "DATABANK" || keyword == "CODEPAGE" || keyword == "SHAREBANK" ||
                     keyword == "ACCESSBANK")
                memory(line, keyword, place);
            else if (keyword == "SECTION")
                section(line, place);
            else if (keyword == "STACK")
                stack(line, place);
            else if (keyword == "HEAP")
                heap(line, place);
            else
                throw Refusal{"Unrecognized input in '" + place + ": " + shownToken(keyword)};
        }
    }

    // Both path directives go through the same checks, but only a library path leaves a call.
    void paths(Line& line, const std::string& error, bool library) {
        std::string token;
        if (!line.quotedToken(token))
            throw Refusal{error};
        const std::vector<std::string> fields = pathListFields(token);
        if (fields.empty())
            throw Refusal{error};
        for (const std::string& directory : fields) {
            // Directories ahead of an empty field are already recorded when this is thrown, and
            // those calls stay.
            if (directory.empty())
                throw Refusal{error};
            if (library)
                calls.push_back("AddLibPath(" + directory + ")");
        }
    }

    void files(Line& line, const std::string& error) {
        std::string name;
        // Stays false when nothing follows the keyword, which is an error rather than an empty
        // list.
        bool any = false;
        while (!line.atEnd()) {
            // A name that is none ends the list with the directive's error.
            if (!line.quotedToken(name))
                throw Refusal{error};
            any = true;
            // Names are recorded one at a time, so "a.o bad.txt" leaves the call for a.o in front
            // of the error.
            if (hasExtension(name, ".o"))
                calls.push_back("AddObjectFile(" + name + ")");
            else if (hasExtension(name, ".lib"))
                calls.push_back("AddLibraryFile(" + name + ")");
            else
                throw Refusal{error};
        }
        if (!any)
            throw Refusal{error};
        line = Line("");
    }

    void includes(Line& line, const std::string& error) {
        std::string name;
        bool any = false;
        while (!line.atEnd()) {
            if (!line.quotedToken(name))
                throw Refusal{error};
            any = true;
            if (!hasExtension(name, ".lkr"))
                throw Refusal{error};
            // Reads the file before the next name is looked at. The rest of this line is kept in
            // the caller's Line, which the nested reading does not touch.
            include(name);
        }
        if (!any)
            throw Refusal{error};
        line = Line("");
    }

    // Only the file itself and the one includable file exist, both in the current directory.
    void include(const std::string& name) {
        std::string found;
        const std::string self = cRead.front().substr(2);
        // Both spellings lead to the one "./" form, which makes the comparison with cRead
        // reliable. The match is exact in case: INC.LKR passes the extension test but does not
        // match inc.lkr.
        for (const std::string& existing : {self, cIncludable}) {
            if (name == existing || name == "./" + existing)
                found = "./" + existing;
        }
        if (found.empty())
            throw Refusal{"Could not find linker command file '" + shown(name) + "'."};
        // The list holds finished files as well as open ones, so including a file twice in a row
        // is refused just like a cycle.
        for (const std::string& read : cRead)
            if (read == found)
                throw Refusal{"Multliple inclusion of linker command file '" + shown(found) + "' "};
        read(found == "./" + self ? std::string() : cIncludedText, found);
    }

    // The attributes of one directive in the order given, without duplicates, since attributes()
    // refuses a repeated name before adding it.
    struct Attributes {
        std::vector<std::pair<std::string, std::string>> values;
        bool isProtected = false;

        // The pointer leads into values and holds until that vector changes. Null means the
        // attribute was not given.
        const std::string* find(const std::string& name) const {
            for (const auto& [n, v] : values)
                if (n == name)
                    return &v;
            return nullptr;
        }
    };

    // Reads the rest of the line word by word. Quotes do not group here, so a value cannot contain
    // white space and keeps any quote marks it has.
    static Attributes attributes(Line& line, const std::vector<std::string>& known, bool flag,
                                 const std::string& error) {
        Attributes result;
        std::string token;
        while (line.word(token)) {
            // Where flag is false the word goes on to the test for an equals sign, has none, and
            // is refused there.
            if (flag && token == "PROTECTED") {
                if (result.isProtected)
                    throw Refusal{error};
                result.isProtected = true;
                continue;
            }
            // Splits at the first equals sign, so NAME=a=b gives the value a=b.
            size_t equals = token.find('=');
            // Since an empty value is refused, the empty text that section() and stack() write for
            // a missing attribute cannot be mistaken for a given one.
            if (equals == std::string::npos || equals + 1 == token.size())
                throw Refusal{error};
            std::string name = token.substr(0, equals);
            bool isKnown = false;
            for (const std::string& k : known)
                isKnown = isKnown || k == name;
            // An empty name, as in "=x", is in none of the lists and is refused here as well.
            if (!isKnown || result.find(name))
                throw Refusal{error};
            result.values.emplace_back(name, token.substr(equals + 1));
        }
        return result;
    }

    void memory(Line& line, const std::string& keyword, const std::string& place) {
        const std::string error = "Invalid attributes for " + keyword + " in '" + place;
        bool code = keyword == "CODEPAGE";
        std::vector<std::string> known{"NAME", "START", "END"};
        if (code)
            known.push_back("FILL");
        Attributes a = attributes(line, known, true, error);
        // Missing attributes are reported before the numbers are looked at, so the order of these
        // checks decides which message a doubly wrong line gets.
        if (!a.find("NAME") || !a.find("START") || !a.find("END"))
            throw Refusal{error};
        const std::string name = *a.find("NAME");
        uint32_t start = number(*a.find("START"));
        uint32_t end = number(*a.find("END"));
        // Both ends belong to the region, so equal values are allowed and describe a single
        // location.
        if (start > end)
            throw Refusal{"region '" + shown(name) + "' starting location > ending location"};
        // number() also gives this value on overflow and for "-1", so such an END is refused here.
        if (end == 0xFFFFFFFFu)
            throw Refusal{"region '" + shown(name) + "' ending location must be below 0xffffffff"};
        std::string call = name + ", " + hex8(start) + ", " + hex8(end) + (code ? ", rom" : ", ram");
        if (a.isProtected)
            call += ", PROTECTED";
        // Found just for CODEPAGE; for the other keywords attributes() has already refused FILL as
        // unknown.
        if (const std::string* fill = a.find("FILL")) {
            std::string value = *fill;
            // Puts zeros in front until the count of digits is a multiple of four: 0x3F becomes
            // 0x03F and then 0x003F. A capital X turns into a small one when padding happens, and
            // values that are not hexadecimal stay as written.
            if (value.size() > 2 && (value[1] == 'x' || value[1] == 'X'))
                while ((value.size() - 2) % 4 != 0)
                    value = "0x0" + value.substr(2);
            call += ", FILL=" + value;
        }
        // The last choice needs no test, because readLine passes no keyword but these four.
        const char* operation = code                     ? "AddCodePage("
                                : keyword == "DATABANK"  ? "AddDataBank("
                                : keyword == "SHAREBANK" ? "AddShareBank("
                                                         : "AddAccessBank(";
        calls.push_back(operation + call + ")");
    }

    // One of ROM and RAM is enough. Whether the named regions exist is not checked here but in
    // intakeRefusal, so a section may be read without error and still be refused later.
    void section(Line& line, const std::string& place) {
        const std::string error = "Invalid attributes for SECTION in '" + place;
        Attributes a = attributes(line, {"NAME", "ROM", "RAM"}, false, error);
        if (!a.find("NAME") || (!a.find("ROM") && !a.find("RAM")))
            throw Refusal{error};
        calls.push_back("AddSectionDesc(" + *a.find("NAME") +
                        ", ROM=" + (a.find("ROM") ? *a.find("ROM") : "") +
                        ", RAM=" + (a.find("RAM") ? *a.find("RAM") : "") + ")");
    }

    void stack(Line& line, const std::string& place) {
        const std::string error = "Invalid attributes for STACK in '" + place;
        Attributes a = attributes(line, {"SIZE", "RAM"}, false, error);
        if (!a.find("SIZE"))
            throw Refusal{error};
        // The size goes through number() and is written as eight digits: SIZE=64 becomes
        // 0x00000040.
        calls.push_back("AddStackDesc(" + hex8(number(*a.find("SIZE"))) +
                        ", RAM=" + (a.find("RAM") ? *a.find("RAM") : "") + ")");
    }

    void heap(Line& line, const std::string& place) {
        const std::string error = "Invalid attributes for HEAP in '" + place;
        Attributes a = attributes(line, {"MINSIZE"}, false, error);
        if (!a.find("MINSIZE"))
            throw Refusal{error};
        // Written in decimal, unlike the stack size: MINSIZE=0x10 is recorded as 16, and
        // intakeRefusal quotes that text.
        calls.push_back("AddMinHeapSize(" + std::to_string(number(*a.find("MINSIZE"))) + ")");
    }

    // Held without the "./", which include() adds.
    std::string cIncludable;
    std::string cIncludedText;
    // The files begun so far, in order. The front is the main file, from which include() takes the
    // name of the file itself.
    std::vector<std::string> cRead;
};

} // namespace

Outcome readCommandFile(const std::string& text, const std::string& file, const std::string& includable,
                        const std::string& includedText) {
    Reader reader(includable, includedText);
    Outcome outcome;
    try {
        reader.read(text, file);
    } catch (const Refusal& refusal) {
        outcome.error = refusal.message;
    }
    // Copied on both paths, so a refused file still shows what was recorded before its error.
    outcome.calls = reader.calls;
    return outcome;
}

namespace {

// A recorded call taken apart: its operation and its comma-separated arguments.
struct Call {
    std::string operation;
    std::vector<std::string> arguments;
};

// Undoes the texts the Reader writes. It relies on an opening parenthesis and on a closing one as
// the last character.
Call parseCall(const std::string& text) {
    Call call;
    size_t open = text.find('(');
    call.operation = text.substr(0, open);
    // Leaves out both parentheses: "AddLibPath(a)" has 13 characters with the opening one at 10,
    // so one character remains.
    std::string inside = text.substr(open + 1, text.size() - open - 2);
    // These carry a single argument, kept whole, so a comma and space inside a file name do not
    // split it.
    if (call.operation == "AddObjectFile" || call.operation == "AddLibraryFile" ||
        call.operation == "AddLibPath" || call.operation == "AddMinHeapSize") {
        call.arguments.push_back(inside);
        return call;
    }
    // Region, section and stack calls: the model's generator keeps ", " out of the names.
    size_t from = 0;
    for (size_t cut; (cut = inside.find(", ", from)) != std::string::npos; from = cut + 2)
        call.arguments.push_back(inside.substr(from, cut - from));
    // The piece after the last separator, or the whole text without one. There is thus at least
    // one argument, which lets intakeRefusal read arguments[0] unchecked.
    call.arguments.push_back(inside.substr(from));
    return call;
}

struct Region {
    std::string name;
    // Holds the operation of the call, such as AddCodePage, and is compared as text below.
    std::string kind;
    // The end is the last location of the region, not the one after it.
    uint32_t start, end;
};

} // namespace

// Replays the calls in order and returns the message of the first one refused, or nothing. A call
// is remembered after it has passed its checks, so regions must be declared before the sections or
// the stack that name them.
std::optional<std::string> intakeRefusal(const std::vector<std::string>& calls) {
    std::vector<Region> regions;
    std::vector<std::string> objects, libraries, sections;
    std::optional<std::string> heap;
    bool stack = false;
    // With data false it looks for a code page of that name, with data true for a region of one of
    // the other three kinds.
    auto regionNamed = [&](const std::string& name, bool data) {
        for (const Region& r : regions)
            if (r.name == name && (r.kind == "AddCodePage") != data)
                return true;
        return false;
    };
    for (const std::string& text : calls) {
        Call call = parseCall(text);
        const std::string& op = call.operation;
        const std::string& first = call.arguments[0];
        if (op == "AddMinHeapSize") {
            if (heap)
                return "multiple min heap sizes declared: '" + *heap + "', '" + first + "'";
            heap = first;
        } else if (op == "AddObjectFile" || op == "AddLibraryFile") {
            // Names are compared as written: a.o and ./a.o count as two files.
            auto& list = op == "AddObjectFile" ? objects : libraries;
            for (const std::string& known : list)
                if (known == first)
                    return std::string(op == "AddObjectFile" ? "mutliple inclusion of object file '"
                                                             : "mutliple inclusion of library file '") +
                           shown(first) + "' ";
            list.push_back(first);
        } else if (op == "AddSectionDesc") {
            // Four characters drop "ROM=" or "RAM=". What is left is empty when the attribute was
            // not given, and the region check is then skipped.
            std::string rom = call.arguments[1].substr(4), ram = call.arguments[2].substr(4);
            for (const std::string& known : sections)
                if (known == first)
                    return "duplicate definitions of SECTION '" + shown(first) + "' ";
            if (!rom.empty() && !regionNamed(rom, false))
                return "undefined CODEPAGE '" + shown(rom) + "' for SECTION '" + shown(first) + "' ";
            if (!ram.empty() && !regionNamed(ram, true))
                return "undefined DATABANK/SHAREBANK '" + shown(ram) + "' for SECTION '" + shown(first) +
                       "' ";
            sections.push_back(first);
        } else if (op == "AddStackDesc") {
            std::string ram = call.arguments[1].substr(4);
            // Checked before the region, so a second STACK gets this message even if its RAM name
            // is unknown too.
            if (stack)
                return std::string("multiple STACK definitions ");
            if (!ram.empty() && !regionNamed(ram, true))
                return "undefined DATABANK/SHAREBANK '" + shown(ram) + "' for STACK. ";
            // Reached by a stack without RAM as well, so that one counts towards the limit of one.
            stack = true;
        } else if (op != "AddLibPath") {
            // What remains here are the four region operations; a library path has nothing to
            // check. The base 16 conversion accepts the 0x that hex8 writes.
            Region region{first, op, static_cast<uint32_t>(std::stoul(call.arguments[1], nullptr, 16)),
                          static_cast<uint32_t>(std::stoul(call.arguments[2], nullptr, 16))};
            bool share = op == "AddShareBank";
            // A name may come back only when both regions are share banks. A share bank named like
            // a data bank is still a duplicate.
            for (const Region& r : regions)
                if (r.name == region.name && !(share && r.kind == "AddShareBank"))
                    return "duplicate definition of memory '" + shown(region.name) + "' ";
            bool code = op == "AddCodePage";
            // Code pages are compared with code pages and the other three kinds with one another,
            // so a code page and a data bank may cover the same numbers. The order of kinds
            // decides which overlap is named first: a data bank comes before a share bank declared
            // earlier.
            for (const char* kind : {"AddCodePage", "AddDataBank", "AddShareBank", "AddAccessBank"}) {
                if ((std::string(kind) == "AddCodePage") != code)
                    continue;
                for (const Region& r : regions)
                    if (r.kind == kind && std::max(r.start, region.start) <= std::min(r.end, region.end))
                        return "memory '" + shown(region.name) + "' overlaps memory '" + shown(r.name) + "' ";
            }
            // Share banks of one name may lie at different places but must have equal lengths: 0
            // to 7 and 16 to 23 both differ by 7. Overlaps have been refused by now.
            if (share)
                for (const Region& r : regions)
                    if (r.name == region.name && r.end - r.start != region.end - region.start)
                        return "inconsistent length definitions of SHAREBANK '" + shown(region.name) + "' ";
            regions.push_back(region);
        }
    }
    return std::nullopt;
}

// Gives a message in either case: the first object file in the order of the calls is reported as
// not found, and libraries alone count as no input.
std::string linkStartFailure(const std::vector<std::string>& calls) {
    for (const std::string& text : calls)
        if (text.rfind("AddObjectFile(", 0) == 0)
            return "could not find file '" + shown(parseCall(text).arguments[0]) + "'.";
    return "no input object files specified.";
}

// ------------------------------------------------------------------------------------------ generator

namespace {

// Every random choice stands in a statement of its own, in the order it is read: the order in which a
// compiler evaluates the operands of one expression is its own, and the same seed must make the same file
// whichever compiler built the test.
class Maker {
public:
    Maker(uint32_t seed, bool declarations) : cRandom(seed), cDeclarations(declarations) {}

    std::string file() {
        std::string text;
        // Files of declarations are longer, so that regions, sections and stacks of the same few
        // names meet in one file.
        int lines = cDeclarations ? pick(6, 16) : pick(1, 8);
        for (int n = 0; n < lines; ++n) {
            text += line();
            // The last line goes without an ending one time in four. Repeated entries in a list
            // given to oneOf make that choice more likely, here the plain line feed.
            if (n + 1 < lines || chance(3, 4))
                text += oneOf({"\n", "\n", "\n", "\r\n", "\r", "\r\r\n", "\n\n"});
        }
        return text;
    }

private:
    // Both bounds can be drawn, and low must not exceed high. chance(3, 4) is thus true for 1, 2
    // and 3 out of 4.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(cRandom); }
    bool chance(int in, int of) { return pick(1, of) <= in; }
    std::string oneOf(std::initializer_list<const char*> texts) {
        return *(texts.begin() + pick(0, static_cast<int>(texts.size()) - 1));
    }
    std::string gap() { return chance(7, 8) ? " " : oneOf({"\t", "  ", " \v", "\f", " \t "}); }

    std::string line() {
        if (cDeclarations && chance(2, 3))
            return wellFormedDeclaration();
        // Of twelve values, one gives a blank or comment line, one an unknown keyword and two a
        // declaration; the other eight go on to a random directive.
        switch (pick(0, 11)) {
        case 0:
            return chance(1, 2) ? "" : oneOf({"// a comment", "   ", "\t// x FILES a.o"});
        case 1: {
            std::string text = keyword();
            text += gap();
            return text + attributesOfSomething();
        }
        case 2:
        case 3:
            return wellFormedDeclaration();
        default:
            break;
        }
        std::string text = directive();
        // A second directive on the line can be read as one just after a path directive; after the
        // others it is taken for a file name or an attribute.
        if (chance(1, 5)) {
            text += gap();
            text += directive();
        }
        if (chance(1, 5)) {
            text += gap();
            text += oneOf({"// note", "//", "// FILES q.o", "\"//\""});
        }
        return text;
    }

    std::string keyword() {
        std::string text =
            oneOf({"codepage", "Files", "BOGUS", "NAME=p", "libpath", "DataBank", "INCLUDE2", "STACK="});
        // The shortest keyword has 5 characters, so lengths run from 255 upwards and fall on both
        // sides of the 256 at which shownToken cuts.
        if (chance(1, 10))
            text += std::string(pick(250, 300), 'w');
        return text;
    }

    std::string attributesOfSomething() { return oneOf({"NAME=p START=0 END=1", "", "a.o"}); }

    std::string directive() {
        switch (pick(0, 10)) {
        case 0:
        case 1:
            return memory(oneOf({"CODEPAGE", "DATABANK", "SHAREBANK", "ACCESSBANK"}));
        case 2:
            return memory("CODEPAGE");
        case 3:
            // Draws inside braces are made from left to right by the rules of the language, unlike
            // function arguments, so several may stand in one list.
            return "SECTION" + attributes({"NAME=" + name(), "ROM=" + regionName(), "RAM=" + regionName()});
        case 4:
            return "STACK" + attributes({"SIZE=" + numberText(), "RAM=" + regionName()});
        case 5:
            return "HEAP" + attributes({"MINSIZE=" + numberText()});
        case 6: {
            std::string text = oneOf({"LIBPATH", "LKRPATH"});
            // One time in ten the path is missing, which the Reader refuses.
            if (chance(9, 10)) {
                text += gap();
                text += pathList();
            }
            return text;
        }
        case 7:
        case 8: {
            std::string text =
                "FILES" + names({"a.o", "b.LIB", "x.O", "\"z w.o\"", "dir\\v.o", "bad.txt", ".o", "a.lib",
                                 "\"open.o", "\"\"", "c\xc3\xa9.o", "\x01.o", "n\"q\".o"});
            if (chance(1, 12)) {
                text += gap();
                // The length is given because the text contains a NUL byte, at which a plain
                // literal would end.
                text += std::string("nul\0.o", 6);
            }
            return text;
        }
        default:
            return "INCLUDE" + names({"inc.lkr", "t.lkr", "./inc.lkr", "missing.lkr", "sub\\none.lkr",
                                      "x.txt", "INC.LKR", "\"inc.lkr\"", ".lkr"});
        }
    }

    // Regions of a few names over a few small ranges, sections and the stack naming them, heaps and
    // files, so that the linker's own rules on them come into play. Now and then a name is taken from
    // another kind of region.
    std::string wellFormedDeclaration() {
        // Sections and the stack mostly after the regions they may name.
        const bool late = ++cDeclared > 4;
        if (chance(1, late ? 6 : 24)) {
            std::string text = "STACK SIZE=" + std::to_string(pick(1, 64));
            if (chance(1, 2))
                text += " RAM=" + dataName();
            return text;
        }
        if (chance(1, late ? 3 : 12)) {
            std::string text = "SECTION NAME=" + oneOf({".a", ".b"});
            if (!chance(1, 2))
                return text + " RAM=" + dataName();
            // One time in eight the ROM name comes from the data names, which brings out the
            // refusal for an undefined code page.
            return text + " ROM=" + (chance(7, 8) ? codeName() : dataName());
        }
        if (chance(1, 8))
            return "HEAP MINSIZE=" + std::to_string(pick(0, 99));
        if (chance(1, 8))
            return "FILES " + oneOf({"a.o", "b.o", "r.lib"});
        // Ranges of whole fours, or one location longer: neighbours meet or share their boundary. Code
        // pages and data banks are named p0, p1, g0, g1 in turn; share banks are 8 long one time in two.
        int start = pick(0, 48) * 4;
        // Lengths are 4, 8, 12 or 16, or one more. From 0, a length of 16 ends at 15 and touches a
        // region starting at 16; a length of 17 overlaps it.
        int length = pick(1, 4) * 4;
        length += pick(0, 1);
        std::string kind = oneOf({"CODEPAGE", "DATABANK", "DATABANK", "SHAREBANK", "ACCESSBANK"});
        // The counters run modulo 3, so the fourth code page is p0 again and draws the duplicate
        // refusal, unless renamed below.
        std::string name = kind == "CODEPAGE"    ? "p" + std::to_string(cPages++ % 3)
                           : kind == "DATABANK"  ? "g" + std::to_string(cBanks++ % 3)
                           : kind == "SHAREBANK" ? "sh"
                                                 : "acc";
        if (chance(1, 16))
            name = oneOf({"p0", "g0", "sh", "acc"});
        // Gives share banks of the one name "sh" a fair chance of equal lengths, so that repeated
        // ones can also be accepted.
        if (kind == "SHAREBANK" && chance(1, 2))
            length = 8;
        // END is the last location, hence the minus one: start 8 and length 4 give END=11.
        return kind + " NAME=" + name + " START=" + std::to_string(start) +
               " END=" + std::to_string(start + length - 1);
    }

    std::string codeName() { return oneOf({"p0", "p1"}); }
    // Contains p0, ordinarily a code page, so that a RAM name of the wrong kind turns up.
    std::string dataName() { return oneOf({"g0", "g1", "sh", "acc", "p0"}); }

    std::string memory(const std::string& keyword) {
        std::vector<std::string> parts{"NAME=" + regionName(), "START=" + numberText(),
                                       "END=" + numberText()};
        if (chance(1, 3))
            parts.push_back("PROTECTED");
        // Added for any keyword, although the Reader knows FILL for CODEPAGE alone; the others are
        // refused for it.
        if (chance(1, 3))
            parts.push_back("FILL=" + oneOf({"0x3F", "0X123", "0xFFFF", "255", "0x", "0x12345", "7z"}));
        return keyword + attributes(parts);
    }

    // The parts shuffled; now and then one left out, one doubled or one spoiled.
    std::string attributes(std::vector<std::string> parts) {
        std::shuffle(parts.begin(), parts.end(), cRandom);
        if (chance(1, 6))
            parts.erase(parts.begin() + pick(0, static_cast<int>(parts.size()) - 1));
        // The erase above can empty a list of one part, as HEAP has, and there would then be no
        // index to pick.
        if (chance(1, 12) && !parts.empty())
            parts.push_back(parts[pick(0, static_cast<int>(parts.size()) - 1)]);
        if (chance(1, 12))
            parts.push_back(
                oneOf({"name=x", "NAME", "NAME=", "=x", "SIZE=4", "PROTECTED", "FILL=1", "ROM=p"}));
        std::string text;
        for (const std::string& part : parts)
            text += gap() + part;
        return text;
    }

    std::string names(std::initializer_list<const char*> choices) {
        std::string text;
        // Zero names leave the keyword alone on its line, which the Reader refuses.
        int count = pick(0, 3);
        for (int n = 0; n < count; ++n) {
            text += gap();
            text += oneOf(choices);
        }
        return text;
    }

    std::string pathList() {
        return oneOf({"lib", "a;b", "a;", ";", "a;;b", "\"my dir\"", "\"open", "\"\"", "C:\\my dir",
                      "x;\"y z\"", "d\xc3\xa9;e"});
    }

    std::string name() { return oneOf({".code", ".udata", "s\x7f", "\"q\"", "a=b", ".c\xc3\xa9"}); }

    std::string regionName() {
        // Three bytes with a NUL in the middle, again by explicit length. Names are kept whole by
        // the Reader, whereas number() stops at such a byte.
        if (chance(1, 16))
            return std::string("r\0s", 3);
        return oneOf({"p", "q", "gpr0", "gpr0", "sh", "\"p\"", "b\x02", "n=x"});
    }

    std::string numberText() {
        switch (pick(0, 5)) {
        case 0:
            return std::to_string(pick(0, 300));
        case 1: {
            char text[16];
            const char* format = chance(1, 2) ? "0x%X" : "0X%x";
            std::snprintf(text, sizeof text, format, pick(0, 0x3FF));
            return text;
        }
        case 2:
            // The literal is split after \0 because a digit directly behind it would be read as
            // part of the octal escape. Three times in four this case goes on to the list below.
            if (chance(1, 4))
                return std::string("0x1\0"
                                   "2",
                                   5); // the number ends at its NUL byte
            [[fallthrough]];
        default:
            // Includes both sides of the 32-bit limit: 4294967294 is the largest END accepted,
            // 4294967295 is refused as the last location, and 4294967296 overflows to that same
            // value.
            return oneOf({"0x",          "abc",        "-1",
                          "+5",          "4294967295", "4294967296",
                          "4294967294",  "0xFFFFFFFF", "0xfffffffe",
                          "0x100000000", "1x10",       "0x-5",
                          "12abc",       "00017",      "0xg",
                          "0x0x1F",      "-0x1",       "99999999999999999999",
                          "0",           "0X7f"});
        }
    }

    // The one source of all draws. Adding, removing or moving a draw changes what follows it for
    // the same seed.
    std::mt19937 cRandom;
    bool cDeclarations;
    // Counts the declarations begun, so that the first four seldom are a stack or a section.
    int cDeclared = 0;
    int cPages = 0;
    int cBanks = 0;
};

} // namespace

std::string randomCommandFile(uint32_t seed, bool declarations) {
    return Maker(seed, declarations).file();
}

// Groups outcomes by the text before the first quote, so that messages differing just in names or
// places fall together.
std::string endingOf(const Outcome& outcome) {
    if (!outcome.error)
        return "accepted";
    const std::string& message = *outcome.error;
    // The two region messages share the head "region ", so they are told apart by their wording
    // before the head is taken.
    if (message.find("starting location") != std::string::npos)
        return "region starts after its end";
    if (message.find("ending location must be") != std::string::npos)
        return "region ends at the last location";
    size_t quote = message.find('\'');
    // Without a quote the position is npos and the whole message is the class.
    std::string head = message.substr(0, quote);
    return head;
}

} // namespace cmdmodel
