/*
 * Reads a generated testbench text line by line and stops at the first line outside a fixed set of
 * forms. firstProblem passes each line to lineProblem, which keeps track of the open process by
 * reference and hands lines inside a process to isStatement; small predicates then test the names,
 * literals and quoted texts. Labels declared earlier in the text are collected and count as
 * literals from there on, so a declaration must come before its use. The two label sets are
 * mutable members emptied at the start of a read, so one object can read several texts in turn but
 * not from two threads at once.
 */
#pragma once
// A reader of the TSL the builder writes, made from what the simulator reads and not from the builder's
// code: every line of the testbench is one statement form it knows, every name one the test device has
// (BuilderFixture.cpp) or a label the label rules take, every number in its radix, every file name quoted.
// It answers the first line it cannot read, or an empty text.
#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace stimforge::test {

class ReadableTsl {
public:
    // The problem of the first unreadable line ("line N: why: text"), or "" when every line reads.
    std::string firstProblem(const std::string& tsl) const {
        // Labels left from an earlier text would let undeclared names pass and would report its
        // process labels as duplicates.
        cShared.clear();
        cProcesses.clear();
        std::istringstream in(tsl);
        std::string line;
        int number = 0;
        bool inProcess = false;
        std::string processLabel;
        while (std::getline(in, line)) {
            ++number;
            // inProcess and processLabel go in by reference: the line that opens a process sets
            // them, and later lines are judged by them.
            std::string why = lineProblem(line, inProcess, processLabel);
            if (!why.empty())
                return "line " + std::to_string(number) + ": " + why + ": '" + line + "'";
        }
        // A process still open after the last line has no line to blame, so this is the one answer
        // without a line number.
        return inProcess ? "a process is not ended" : "";
    }

private:
    mutable std::set<std::string> cShared;
    mutable std::set<std::string> cProcesses;

    static bool isWord(const std::string& s) {
        static const std::regex word("[A-Za-z][A-Za-z0-9_]*");
        return std::regex_match(s, word);
    }
    bool isLabel(const std::string& s) const {
        static const std::set<std::string> reserved = {"process", "begin", "end", "wait",
                                                       "loop",    "is",    "for", "until"};
        // isWord comes first because it refuses an empty text, on which back() would be undefined.
        // "a_" and "a__b" are words but no labels.
        return isWord(s) && s.back() != '_' && s.find("__") == std::string::npos && !reserved.count(s);
    }
    static bool isPin(const std::string& s) {
        static const std::regex pin("R[AB][0-7]");
        // Port A ends at pin 4 and port B at pin 7: "RA5" fits the pattern and is then turned
        // down, "RB5" stays.
        return std::regex_match(s, pin) && !(s[1] == 'A' && s[2] > '4');
    }
    static bool isSignal(const std::string& s) {
        static const std::set<std::string> others = {
            "PORTA", "PORTB",    "TRISA",    "TMR0",        "OPTION",    "INTCON",    "ADRES",
            "PC",    "PORTA.RA", "PORTB.RB", "TRISA.TRISA", "OPTION.PS", "ADCON.CHS", "INTCON.T0IF"};
        return isPin(s) || others.count(s) != 0;
    }
    // A label stands for an address only when the program has it or the configuration declares it.
    bool isLiteral(const std::string& s) const {
        // Three forms carry their radix: '1', B"0101" and 16#1A0#. A bare 5 does not read.
        static const std::regex literal("'[01]'|B\"[01]+\"|16#[0-9A-Fa-f]+#");
        static const std::set<std::string> symbols = {"main", "loop_start", "isr"};
        return std::regex_match(s, literal) || symbols.count(s) || cShared.count(s);
    }
    static bool isQuoted(const std::string& s) {
        // A quote inside the text must be doubled: "say ""x""" reads, while a lone inner quote
        // ends the match too early.
        static const std::regex quoted("\"([^\"]|\"\")*\"");
        return std::regex_match(s, quoted);
    }
    static bool isAmount(const std::string& s) {
        static const std::regex amount("[0-9]+ (ic|fs|ps|ns|us|ms|sec|min|hr)");
        return std::regex_match(s, amount);
    }
    bool isComparison(const std::string& s) const {
        // The operator needs a blank on both sides, and the left side may hold none, so "PC ==
        // 16#1A0#" splits into PC and 16#1A0#.
        static const std::regex comparison("(\\S+) (==|!=|<=|>=|<|>) (.+)");
        std::smatch m;
        return std::regex_match(s, m, comparison) && isSignal(m[1]) && isLiteral(m[3]);
    }
    bool isFileCall(const std::string& s) const {
        static const std::regex call("(accessin|triggerin|accessout|triggerout)\\((\"([^\"]|\"\")*\"), "
                                     "(binary_mode|hex_mode|formatted_mode|dec_mode), (.*)\\);");
        std::smatch m;
        if (!std::regex_match(s, m, call))
            return false;
        // Group 5 is what follows the format; group 3 is the repeated character inside the quotes.
        // Splitting this rest alone keeps a comma in the file name from counting as a separator.
        std::string rest = m[5];
        std::vector<std::string> args;
        // Puts at least one entry into args, an empty one for an empty rest, so args[0] exists
        // below. "TMR0, 16#5#, true" gives three.
        for (size_t at = 0;;) {
            const size_t comma = rest.find(", ", at);
            args.push_back(rest.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            if (comma == std::string::npos)
                break;
            at = comma + 2;
        }
        const std::string name = m[1];
        const bool rewind = name.ends_with("in");
        // A row whose trigger is neither "Demand" nor "PC = " (only a file gives one) passes the
        // program counter to the demand call too: the builder's rule, kept.
        const bool pc = name.starts_with("trigger") || args.size() == 2u + rewind;
        // One signal, plus an address if there is one, plus the rewind flag of an input call:
        // accessin takes 2 or 3 arguments, triggerin 3, triggerout 2.
        if (args.size() != 1u + pc + rewind || !isSignal(args[0]))
            return false;
        static const std::regex address("16#[0-9A-Fa-f]+#");
        if (pc && !std::regex_match(args[1], address) && !isLiteral(args[1]))
            return false;
        return !rewind || args.back() == "true" || args.back() == "false";
    }

    bool isStatement(const std::string& s) const {
        static const std::regex waitFor("wait for (.+);");
        // The lazy group leaves " for 10 ic" to the optional part; a greedy one would swallow it,
        // and the comparison would then fail on its right side.
        static const std::regex waitUntil("wait until (.+?)( for ([0-9]+ ic))?;");
        static const std::regex waitRest("wait for ([0-9]+ ic) - now\\(\\);");
        static const std::regex assign("(\\S+) <= (.+);");
        static const std::regex report("report (.+);");
        static const std::regex exitWhen("exit when (.+);");
        static const std::regex exitAt("exit when now\\(\\) >= ([0-9]+ ic);");
        static const std::regex ifRest("if ([0-9]+ ic) - now\\(\\) < ([0-9]+ ic) then");
        std::smatch m;
        if (s == "wait;" || s == "loop" || s == "end loop;" || s == "else" || s == "end if;")
            return true;
        // Tried before the general forms, which match these lines too: "wait for 10 ic - now();"
        // fits waitFor, but "10 ic - now()" is no amount.
        if (std::regex_match(s, m, waitRest) || std::regex_match(s, m, exitAt) ||
            std::regex_match(s, m, ifRest))
            return true;
        if (std::regex_match(s, m, waitFor))
            return isAmount(m[1]);
        if (std::regex_match(s, m, waitUntil))
            return isComparison(m[1]);
        if (std::regex_match(s, m, exitWhen))
            return isComparison(m[1]);
        if (std::regex_match(s, m, report))
            return isQuoted(m[1]);
        if (std::regex_match(s, m, assign))
            return isSignal(m[1]) && isLiteral(m[2]);
        return isFileCall(s);
    }

    std::string lineProblem(const std::string& raw, bool& inProcess, std::string& label) const {
        const size_t start = raw.find_first_not_of(' ');
        const std::string s = start == std::string::npos ? std::string() : raw.substr(start);
        // Blank and comment lines read both inside and outside a process. getline splits at the
        // line feed alone, so a carriage return stays in the text and is found here.
        if (s.empty() || s.starts_with("// ") || s == "//")
            return s.find('\r') == std::string::npos ? "" : "a line break inside a comment";
        static const std::regex shared("shared label (.+);");
        static const std::regex opens("(([^:]+): )?process is");
        static const std::regex closes("end process( (.+))?;");
        static const std::regex frame("(configuration|testbench) for \"[a-z0-9]+\" is");
        std::smatch m;
        if (!inProcess) {
            if (std::regex_match(s, m, frame) || s == "end configuration;" || s == "begin" ||
                s == "end testbench;")
                return "";
            if (std::regex_match(s, m, shared)) {
                cShared.insert(m[1]);
                return isLabel(m[1]) ? "" : "no label";
            }
            if (std::regex_match(s, m, opens)) {
                // Without a label, group 2 is unmatched and label becomes empty, which the closing
                // line must then match with a plain "end process;".
                label = m[2];
                if (m[1].matched && !isLabel(label))
                    return "no label";
                // insert answers false when the label is already in the set. Processes without a
                // label are not entered, so several may follow one another.
                if (m[1].matched && !cProcesses.insert(label).second)
                    return "a second process of this label";
                inProcess = true;
                return "";
            }
            return "no statement outside a process";
        }
        if (s == "begin")
            return "";
        if (std::regex_match(s, m, closes)) {
            inProcess = false;
            return std::string(m[2]) == label ? "" : "the process ends under another name";
        }
        // Two dashes may stand in a report text or in a quoted file name, hence the two
        // exceptions.
        if (s.find("--") != std::string::npos && !s.starts_with("report ") &&
            s.find("(\"") == std::string::npos)
            return "a stray --";
        return isStatement(s) ? "" : "no statement";
    }
};

} // namespace stimforge::test
