// The whole TSL file when several pages hold work at once: random workbooks of fixed seeds, every page
// with 0 to a few rows, are loaded into a builder, and the generated file is compared line for line with
// a model of the file written from the pages' rules; each workbook is then saved, loaded into a fresh
// builder and generated again, which must give the same file.
#include "PageDriving.h"
#include "TslTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace stimforge::test;

namespace {

using Lines = std::vector<std::string>;
// Indents of 4, 8, 12 and 16 spaces: the process line, its statements, the body of a clock's loop,
// and the branches of an if inside that loop.
const std::string I = "    ";
const std::string J = "        ";
const std::string K = "            ";
const std::string M = "                ";

// The standard fixes the output of mt19937 for a seed, and the plain remainder keeps the draws the
// same with every library, which the standard distributions do not promise. Adding, removing or
// reordering a draw changes the workbooks of the seeds, and with them the counts in the last test.
struct Draw {
    std::mt19937 rng;
    explicit Draw(unsigned seed) : rng(seed) {}
    // Both ends are included: upTo(3) gives 0, 1, 2 or 3. n must not be negative, since -1 would
    // divide by zero.
    int upTo(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n + 1)); }
    int between(int lo, int hi) { return lo + upTo(hi - lo); }
    // The list must not be empty. The result refers into the list, so when a temporary list is
    // passed it has to be copied within the same statement, as the callers do.
    template <class T> const T& pick(const std::vector<T>& from) {
        return from[static_cast<size_t>(upTo(static_cast<int>(from.size()) - 1))];
    }
};

// Several of these are meant to collide: COND2 and alpha are also names that triggers use, COND1_2
// is what a second COND1 trigger would be called, and the file rows draw some of the same labels.
const std::vector<std::string> kLabels = {"", "alpha", "beta", "COND2", "gamma", "main", "RA0", "COND1_2"};

// A workbook and the file and warnings the model expects from it.
struct WholeCase {
    std::string workbook;
    Lines body;
    // A set, because a symbol used by several rows is listed once, and in sorted order.
    std::set<std::string> shared;
    Lines warnings;
};

// "row 2 is", "rows 1, 3 are"
std::string rowsAre(const std::vector<int>& rows) {
    std::string numbers;
    for (int r : rows)
        numbers += (numbers.empty() ? "" : ", ") + std::to_string(r);
    return rows.size() == 1 ? "row " + numbers + " is" : "rows " + numbers + " are";
}

// Labels of processes already in the testbench: a later row of the same label is written without it.
struct Claimed {
    // One object serves the clock, injection and trace sections in turn, so the first row in that
    // order keeps the label. Trigger processes are not entered here; they avoid these labels by
    // renaming themselves.
    std::set<std::string> labels;
    std::string claim(const std::string& label) {
        // insert reports false in second when the label is already there. An empty label returns
        // before the insert, so it never counts as taken.
        if (label.empty() || !labels.insert(label).second)
            return "";
        return label;
    }
};

std::string pinSection(Draw& d, Lines& body) {
    const int rows = d.upTo(3);
    if (rows == 0)
        return "";
    const std::vector<std::string> units = {"cyc", "ms", "us", "ns"};
    const std::string unit = d.pick(units);
    // The workbook writes cycles as cyc, the TSL file as ic; the other units are spelled alike in
    // both.
    const std::string tslUnit = unit == "cyc" ? "ic" : unit;
    const bool repeat = d.upTo(1) == 1;
    // Drawn even without a repeat, so the choice of repeating does not shift the draws that
    // follow.
    const int repeatValue = d.between(1, 20);
    std::string s = "## PINREGACTIONS\n" + unit + "\n" +
                    (repeat ? std::to_string(repeatValue) : "No Repeat") + "\nTMR0\nOPTION.PS\nRA0\n--\n";
    struct Row {
        int time;
        std::string tmr, ps, ra;
    };
    std::vector<Row> all;
    int largest = 0;
    for (int r = 0; r < rows; ++r) {
        // Braces evaluate their items from left to right. With parentheses the order of the draws
        // would be up to the compiler, and a seed could give different rows.
        Row row{d.between(1, 60), d.pick(std::vector<std::string>{"", "X", "1A", "05"}),
                d.pick(std::vector<std::string>{"", "X", "101", "011"}),
                d.pick(std::vector<std::string>{"", "X", "0", "1"})};
        largest = std::max(largest, row.time);
        all.push_back(row);
        s += std::to_string(row.time) + "\n" + row.tmr + "\n" + row.ps + "\n" + row.ra + "\n--\n";
    }
    s += "&\n";
    // A second pass over the rows, because the closing wait of each process needs the largest time
    // of all of them.
    for (const Row& row : all) {
        const std::string t = std::to_string(row.time);
        body.insert(body.end(), {I + "process is", I + "begin", J + "wait for " + t + " " + tslUnit + ";",
                                 J + "report \"Stimulus actions after " + t + " " + tslUnit + "\";"});
        // An empty cell and an X both mean no assignment, so a row may write nothing but its waits
        // and its report.
        if (!row.tmr.empty() && row.tmr != "X")
            body.push_back(J + "TMR0 <= 16#" + row.tmr + "#;");
        if (!row.ps.empty() && row.ps != "X")
            body.push_back(J + "OPTION.PS <= B\"" + row.ps + "\";");
        if (!row.ra.empty() && row.ra != "X")
            body.push_back(J + "RA0 <= '" + row.ra + "';");
        // Gives all rows the same period. With times 10 and 25 and a repeat of 5, the first waits
        // 10 + (5 + 25 - 10) = 30 and the second 25 + 5 = 30, so they stay in step on each round.
        if (repeat)
            body.push_back(J + "wait for " + std::to_string(repeatValue + largest - row.time) + " " +
                           tslUnit + ";");
        else
            body.push_back(J + "wait;");
        body.insert(body.end(), {I + "end process;", ""});
    }
    return s;
}

std::string advancedSection(Draw& d, Lines& body, std::set<std::string>& shared, Lines& warnings,
                            const std::set<std::string>& otherLabels) {
    // With neither triggers nor conditions the section is left out. Conditions alone still write
    // it, and then the body gets no process from this page.
    const int triggers = d.upTo(3);
    const int conditionCount = d.upTo(2);
    if (triggers == 0 && conditionCount == 0)
        return "";
    struct Condition {
        std::string name, type, signal, value, wait, comment;
    };
    std::vector<Condition> conditions;
    const std::vector<std::string> names = {"COND1", "COND2", "alpha"};
    for (int c = 0; c < conditionCount; ++c) {
        Condition cond;
        cond.name = names[static_cast<size_t>(c)];
        // Kind 3 compares a register the device does not have: its triggers are refused.
        const int kind = d.upTo(5) == 5 ? 3 : d.upTo(2);
        // Kind 0 is Any and has neither signal nor value, 1 compares TMR0 with 1A, 2 compares PC
        // with a program symbol, and 3 compares BOGUS with 1A.
        cond.type = kind == 0 ? "Any" : "SFR";
        cond.signal = kind == 0 ? "" : kind == 1 ? "TMR0" : kind == 2 ? "PC" : "BOGUS";
        cond.value = kind == 0   ? ""
                     : kind == 2 ? d.pick(std::vector<std::string>{"main", "loop_start"})
                                 : "1A";
        cond.wait = std::to_string(d.upTo(12));
        // The quotes are there so that the report line has to double them, while the comment line
        // above the process keeps them single.
        cond.comment = d.upTo(1) ? "cond \"" + cond.name + "\"" : "";
        conditions.push_back(cond);
    }
    // A page without conditions makes its first one.
    if (conditions.empty())
        conditions.push_back({"COND1", "Any", "", "", "", ""});
    // The default condition has to be in the list before the triggers are drawn, because a trigger
    // on COND1 looks it up there.
    std::string s = "## ADVPINREGACTIONS\nTMR0\nRA0\n--\n";
    std::map<std::string, int> counts;
    std::set<std::string> given;
    std::vector<std::string> unsignalled;
    for (int t = 0; t < triggers; ++t) {
        const bool enabled = d.upTo(3) != 0;
        // At most two conditions exist, COND1 and COND2. A trigger on alpha or COND3 therefore
        // finds none and gets a process that assigns without waiting for anything first.
        const std::string condition = d.pick(std::vector<std::string>{"COND1", "COND2", "alpha", "COND3"});
        const bool cont = d.upTo(1) == 1;
        const std::string delay = cont ? std::to_string(d.between(1, 40)) : "";
        const std::string tmr = d.pick(std::vector<std::string>{"", "X", "5", "FF"});
        const std::string ra = d.pick(std::vector<std::string>{"", "0", "1"});
        s += std::string(enabled ? "1" : "0") + "\n" + condition + "\n" + (cont ? "Cont" : "1x") + "\n" +
             delay + "\n" + (cont ? "cyc" : "") + "\n" + tmr + "\n" + ra + "\n--\n";
        // A row that is switched off is still written to the workbook, and its values are drawn
        // before this point. It just takes no process name and leaves no lines in the body.
        if (!enabled)
            continue;
        const Condition* found = nullptr;
        for (const Condition& c : conditions)
            if (c.name == condition) {
                found = &c;
                break;
            }
        // Refused before a name is chosen, so these triggers use up no number. The condition is
        // noted once, in the order of its first enabled trigger; a faulty condition that no
        // enabled trigger uses gives no warning.
        if (found && found->signal == "BOGUS") {
            if (std::find(unsignalled.begin(), unsignalled.end(), condition) == unsignalled.end())
                unsignalled.push_back(condition);
            continue;
        }
        // Names of other pages' rows and names given before are passed over.
        std::string process;
        // If a clock row is labelled COND1_2, the first COND1 trigger is COND1 and the second
        // skips to COND1_3. If another page holds COND2, the first COND2 trigger is already
        // COND2_2. The count rises on each try and is kept for the next trigger, so the loop ends.
        do {
            const int n = ++counts[condition];
            process = n == 1 ? condition : condition + "_" + std::to_string(n);
        } while (given.count(process) || otherLabels.count(process));
        given.insert(process);
        if (found && !found->comment.empty())
            body.push_back(I + "// " + found->comment);
        body.insert(body.end(), {I + process + ": process is", I + "begin"});
        if (found) {
            if (found->type != "Any")
                body.push_back(J + "wait until " + found->signal + " == " +
                               (found->signal == "PC" ? found->value : "16#" + found->value + "#") + ";");
            // A wait of 0 and an empty one, as the default condition has, both leave the line out.
            if (!found->wait.empty() && found->wait != "0")
                body.push_back(J + "wait for " + found->wait + " ic;");
            if (!found->comment.empty())
                body.push_back(J + "report \"cond \"\"" + found->name + "\"\"\";");
        }
        if (!tmr.empty() && tmr != "X")
            body.push_back(J + "TMR0 <= 16#" + tmr + "#;");
        if (!ra.empty())
            body.push_back(J + "RA0 <= '" + ra + "';");
        // Cont ends in a wait of the given delay, so the process goes round again; 1x ends in a
        // wait without end.
        body.push_back(cont ? J + "wait for " + delay + " ic;" : J + "wait;");
        body.insert(body.end(), {I + "end process " + process + ";", ""});
    }
    s += "&\n--\n";
    // Two names are the most that can be collected, because no more than two conditions are drawn.
    if (unsignalled.size() == 1)
        warnings.push_back("The Advanced Pin / Register condition " + unsignalled[0] +
                           " names no signal: its triggers are not generated.");
    else if (unsignalled.size() > 1)
        warnings.push_back("The Advanced Pin / Register conditions " + unsignalled[0] + ", " +
                           unsignalled[1] + " name no signal: their triggers are not generated.");
    // Runs over the conditions themselves, so the symbol of a PC condition is listed as shared
    // even when no enabled trigger uses it.
    for (const Condition& c : conditions) {
        if (c.type == "SFR" && c.signal == "PC")
            shared.insert(c.value);
        s += c.name + "\n" + c.type + "\n" + c.signal + "\n" + (c.type == "Any" ? "" : "=") + "\n" + c.value +
             "\n" + c.wait + "\n" + (c.wait.empty() ? "" : "cyc") + "\n" + c.comment + "\n--\n";
    }
    return s + "&\n";
}

struct ClockRowDraw {
    std::string label, pin, begin, end, initial;
    int high, low;
    std::string comment;
};

// Begin and End as the workbook holds them, and their kinds.
std::string clockStart(const std::string& begin) {
    // The kind is told from the text alone. "PC = main" loses its first five characters and leaves
    // main, "12 cyc" loses its last four and leaves 12, and "RA1 is High" gives the pin up to the
    // first space and the level from its ending.
    if (begin == "Always")
        return "";
    if (begin.starts_with("PC = "))
        return J + "wait until PC == " + begin.substr(5) + ";";
    if (begin.ends_with(" cyc"))
        return J + "wait for " + begin.substr(0, begin.size() - 4) + " ic;";
    const std::string pin = begin.substr(0, begin.find(' '));
    return J + "wait until " + pin + " == " + (begin.ends_with("High") ? "'1'" : "'0'") + ";";
}

// Writes one half of the period: the level, then a wait of n cycles that the end condition can cut
// short. The exit test is repeated in both halves, so the clock can stop in the middle of a
// period.
void clockHalf(Lines& body, const ClockRowDraw& row, const char* level, int n) {
    const std::string cycles = std::to_string(n);
    body.push_back(K + row.pin + " <= " + level + ";");
    const std::string& end = row.end;
    if (end == "Never") {
        body.push_back(K + "wait for " + cycles + " ic;");
    } else if (end.starts_with("PC = ")) {
        const std::string pc = "PC == " + end.substr(5);
        body.push_back(K + "wait until " + pc + " for " + cycles + " ic;");
        body.push_back(K + "exit when " + pc + ";");
    } else if (end.ends_with(" cyc")) {
        // With an end of 90 and a half of 9 cycles begun at 85, 90 - 85 = 5 is less than 9, so it
        // waits 5 and leaves the loop at exactly 90.
        const std::string at = end.substr(0, end.size() - 4) + " ic";
        body.insert(body.end(),
                    {K + "if " + at + " - now() < " + cycles + " ic then", M + "wait for " + at + " - now();",
                     K + "else", M + "wait for " + cycles + " ic;", K + "end if;",
                     K + "exit when now() >= " + at + ";"});
    } else {
        const std::string pin = end.substr(0, end.find(' '));
        const std::string lv = end.ends_with("High") ? "'1'" : "'0'";
        body.push_back(K + "wait until " + pin + " == " + lv + " for " + cycles + " ic;");
        body.push_back(K + "exit when " + pin + " == " + lv + ";");
    }
}

std::string clockSection(Lines& body, std::set<std::string>& shared, Lines& warnings, Claimed& claimed,
                         const std::vector<ClockRowDraw>& rows) {
    if (rows.empty())
        return "";
    std::string s = "## CLOCK\n";
    std::vector<int> refused;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ClockRowDraw& row = rows[i];
        s += row.label + "\n" + row.pin + "\n" + row.begin + "\n" + row.end + "\n" + row.initial + "\n" +
             std::to_string(row.high) + "\n" + std::to_string(row.low) + "\n" + row.comment + "\n--\n";
        // Done before the refusal below, so the symbols of a refused row are still listed as
        // shared.
        for (const std::string* c : {&row.begin, &row.end})
            if (c->starts_with("PC = "))
                shared.insert(c->substr(5));
        // The high count is drawn from 1 up, so only the low one can be 0 here. A refused row
        // claims no label, which leaves it free for a later row.
        if (row.low == 0) {
            refused.push_back(static_cast<int>(i) + 1);
            continue;
        }
        const std::string label = claimed.claim(row.label);
        if (!row.comment.empty())
            body.push_back(I + "// " + row.comment);
        body.push_back(I + (label.empty() ? "" : label + ": ") + "process is");
        body.push_back(I + "begin");
        if (!row.comment.empty()) {
            std::string doubled;
            for (char ch : row.comment)
                doubled += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            body.push_back(J + "report \"" + doubled + "\";");
        }
        const std::string start = clockStart(row.begin);
        if (!start.empty())
            body.push_back(start);
        body.push_back(J + "loop");
        // "Set Low" goes the same way as Low: the low half comes first.
        if (row.initial == "High") {
            clockHalf(body, row, "'1'", row.high);
            clockHalf(body, row, "'0'", row.low);
        } else {
            clockHalf(body, row, "'0'", row.low);
            clockHalf(body, row, "'1'", row.high);
        }
        body.push_back(J + "end loop;");
        // The level after the loop is that of the second half: '0' for a clock that begins High,
        // '1' for the others.
        body.push_back(J + row.pin + " <= " + (row.initial == "High" ? "'0'" : "'1'") + ";");
        if (row.end.ends_with(" cyc"))
            body.push_back(J + "wait;");
        body.insert(body.end(), {I + "end process" + (label.empty() ? "" : " " + label) + ";", ""});
    }
    if (!refused.empty())
        warnings.push_back(
            "The Clock Stimulus " + rowsAre(refused) +
            " not generated: a clock with 0 Low Cycles or 0 High Cycles would loop without time "
            "passing.");
    return s + "&\n";
}

// Draws the rows without writing anything, because the trigger names depend on these labels before
// the clock section is built.
std::vector<ClockRowDraw> drawClockRows(Draw& d) {
    std::vector<ClockRowDraw> rows;
    const int count = d.upTo(3);
    const std::vector<std::string> pins = {"RA0", "RA2", "RB0", "RB7"};
    const std::vector<std::string> begins = {"Always", "PC = main", "12 cyc", "RA1 is High", "RB1 is Low"};
    const std::vector<std::string> ends = {"Never", "PC = loop_start", "90 cyc", "RA3 is Low", "RB2 is High"};
    const std::vector<std::string> initials = {"Low", "High", "Set Low"};
    const std::vector<std::string> comments = {"", "fast", "say \"hi\""};
    for (int r = 0; r < count; ++r) {
        ClockRowDraw row;
        row.label = d.pick(kLabels);
        row.pin = d.pick(pins);
        row.begin = d.pick(begins);
        row.end = d.pick(ends);
        row.initial = d.pick(initials);
        row.high = d.between(1, 9);
        // A clock of no low time is refused.
        row.low = d.upTo(6) == 0 ? 0 : d.between(1, 9);
        row.comment = d.pick(comments);
        rows.push_back(row);
    }
    return rows;
}

struct FileRowDraw {
    std::string label, reg, trigger, pc, file, format, rewind, comment;
};

std::vector<FileRowDraw> drawFileRows(Draw& d, bool injection) {
    std::vector<FileRowDraw> rows;
    const int count = d.upTo(3);
    // "(optional)" is the text of an unfilled label. It stands twice in the list of seven, so
    // about two rows in seven have no label.
    const std::vector<std::string> labels = {"(optional)", "alpha", "beta", "COND2",
                                             "(optional)", "TMR0",  "main"};
    const std::vector<std::string> regs = injection ? std::vector<std::string>{"TMR0", "PORTA", "PORTB"}
                                                    : std::vector<std::string>{"TMR0", "PORTB"};
    for (int r = 0; r < count; ++r) {
        FileRowDraw row;
        row.label = d.pick(labels);
        // A register the device does not know is refused.
        row.reg = d.upTo(7) == 0 ? "TMR 0" : d.pick(regs);
        row.trigger = d.pick(std::vector<std::string>{"Demand", "PC = "});
        // Drawn for Demand rows as well, so a row can hold a PC value that its trigger does not
        // use.
        row.pc = d.pick(std::vector<std::string>{"", "main", "1A0", "isr"});
        row.file = d.upTo(4) == 0 ? "Browse for Filename" : "/w/f" + std::to_string(r) + ".txt";
        row.format = d.pick(std::vector<std::string>{"Hex", "Raw", "TSL", "Dec"});
        // Trace rows draw this too, though their section does not write it.
        row.rewind = d.pick(std::vector<std::string>{"Yes", "No"});
        row.comment = d.pick(std::vector<std::string>{"(optional)", "data in"});
        rows.push_back(row);
    }
    return rows;
}

std::string modeOf(const std::string& format) {
    if (format == "Raw")
        return "binary_mode";
    if (format == "Hex")
        return "hex_mode";
    if (format == "TSL")
        return "formatted_mode";
    return "dec_mode";
}

std::string fileSection(const std::vector<FileRowDraw>& rows, bool injection, Lines& body,
                        std::set<std::string>& shared, Lines& warnings, Claimed& claimed) {
    if (rows.empty())
        return "";
    std::string s = injection ? "## STIMULUSFILE\n" : "## RESPONSEFILE\n";
    const std::set<std::string> symbols = {"main", "loop_start", "isr"};
    std::vector<int> refused;
    for (size_t i = 0; i < rows.size(); ++i) {
        const FileRowDraw& row = rows[i];
        s += row.label + "\n" + row.reg + "\n" + row.trigger + "\n" + row.pc + "\n" + row.file + "\n" +
             row.format + "\n";
        if (injection)
            s += row.rewind + "\n";
        s += row.comment + "\n--\n";
        // Only the workbook text is written for a row without a file: it shares no symbol, claims
        // no label and is not refused. It still counts in the row numbers of the warning.
        if (row.file == "Browse for Filename")
            continue;
        // Any row with a file shares its symbol, even a Demand row or one refused just below.
        if (symbols.count(row.pc))
            shared.insert(row.pc);
        if (row.reg == "TMR 0") {
            refused.push_back(static_cast<int>(i) + 1);
            continue;
        }
        // An empty address becomes 16#0#, a known symbol such as main stays as it is, and 1A0
        // becomes 16#1A0#.
        const std::string pc = row.pc.empty()          ? "16#0#"
                               : symbols.count(row.pc) ? row.pc
                                                       : "16#" + row.pc + "#";
        const std::string label = claimed.claim(row.label == "(optional)" ? "" : row.label);
        const std::string comment = row.comment == "(optional)" ? "" : row.comment;
        // Unlike a clock, a file row always gets a comment line, with the page's own words when
        // none is given.
        body.push_back(I + "// " +
                       (comment.empty() ? (injection ? "Register Injection" : "Register Trace") : comment));
        body.push_back(I + (label.empty() ? "" : label + ": ") + "process is");
        body.push_back(I + "begin");
        const bool pcTrigger = row.trigger == "PC = ";
        // An injection at main with rewind gives triggerin("/w/f0.txt", hex_mode, TMR0, main,
        // true); a trace on demand gives accessout("/w/f0.txt", hex_mode, TMR0).
        std::string call =
            J +
            (injection ? (pcTrigger ? "triggerin" : "accessin") : (pcTrigger ? "triggerout" : "accessout")) +
            "(\"" + row.file + "\", " + modeOf(row.format) + ", " + row.reg;
        if (injection)
            call += ", " + (pcTrigger ? pc + ", " : std::string()) + (row.rewind == "Yes" ? "true" : "false");
        else if (pcTrigger)
            call += ", " + pc;
        body.push_back(call + ");");
        body.push_back(J + "wait;");
        body.insert(body.end(), {I + "end process" + (label.empty() ? "" : " " + label) + ";", ""});
    }
    if (!refused.empty())
        warnings.push_back(std::string("The ") + (injection ? "Register Injection " : "Register Trace ") +
                           rowsAre(refused) + " not generated: no register is named.");
    return s + "&\n";
}

WholeCase drawCase(unsigned seed) {
    Draw d(seed);
    WholeCase c;
    // Each page gets its own lines because the drawing order differs from the order in the file:
    // the advanced page is drawn last, when the other labels are known, but written second.
    Lines pin, advanced, clock, injection, trace;
    std::string pinText = pinSection(d, pin);
    std::vector<ClockRowDraw> clockRows = drawClockRows(d);
    std::vector<FileRowDraw> injectionRows = drawFileRows(d, true);
    std::vector<FileRowDraw> traceRows = drawFileRows(d, false);
    // The labels the other pages' rows hold, generated or not, except a file row's without its file.
    std::set<std::string> otherLabels;
    for (const ClockRowDraw& r : clockRows)
        otherLabels.insert(r.label);
    for (const auto* rows : {&injectionRows, &traceRows})
        for (const FileRowDraw& r : *rows)
            if (r.file != "Browse for Filename")
                otherLabels.insert(r.label);
    // The pages speak in their order.
    std::string advancedText = advancedSection(d, advanced, c.shared, c.warnings, otherLabels);
    // Shared by the three calls below, whose order decides which page keeps a label that several
    // of them use.
    Claimed claimed;
    std::string clockText = clockSection(clock, c.shared, c.warnings, claimed, clockRows);
    std::string injectionText = fileSection(injectionRows, true, injection, c.shared, c.warnings, claimed);
    std::string traceText = fileSection(traceRows, false, trace, c.shared, c.warnings, claimed);
    c.workbook = workbookHeader() + pinText + advancedText + clockText + injectionText + traceText;
    for (const Lines* part : {&pin, &advanced, &clock, &injection, &trace})
        c.body.insert(c.body.end(), part->begin(), part->end());
    return c;
}

std::string expectedFile(const WholeCase& c) {
    return tslFile(std::vector<std::string>(c.shared.begin(), c.shared.end()), c.body);
}

struct WholeTslModel : BuilderFixture {
    void SetUp() override {
        // The program counter has to be in the simulator before the builder is made, as the drawn
        // workbooks compare against PC.
        addProgramCounter(*stim);
        build();
    }
    void check(unsigned seed) {
        const WholeCase c = drawCase(seed);
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + c.workbook);
        // A fresh builder for each seed, so nothing of the previous workbook can reach this file.
        build();
        messages.clear();
        ASSERT_TRUE(loadText(c.workbook));
        const std::string first = tslText();
        EXPECT_EQ(first, expectedFile(c));
        EXPECT_EQ(messages.texts(), c.warnings);
        const std::string saved = workbookText();
        // The second round starts from a new builder too, so the file can match only through what
        // the saved workbook holds.
        build();
        messages.clear();
        ASSERT_TRUE(loadText(saved));
        EXPECT_EQ(tslText(), first) << saved;
        // The rows without a file are not saved: the refused rows may have other numbers.
        EXPECT_EQ(messages.texts().size(), c.warnings.size());
    }
};

// 8 shards of 40 seeds cover 0 to 319: shard 0 runs 0 to 39 and shard 7 runs 280 to 319.
constexpr int kShards = 8;
constexpr unsigned kSeedsPerShard = 40;

struct WholeTslModelShard : WholeTslModel, ::testing::WithParamInterface<int> {};

TEST_P(WholeTslModelShard, TheWholeFileIsWhatThePagesRulesGive) {
    const unsigned first = static_cast<unsigned>(GetParam()) * kSeedsPerShard;
    for (unsigned seed = first; seed < first + kSeedsPerShard; ++seed) {
        check(seed);
        // A failed ASSERT only leaves check, so the loop stops itself here and reports the first
        // bad seed alone.
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Stimforge, WholeTslModelShard, ::testing::Range(0, kShards));

// The seeds reach what the file is about: every page writing, labels shared between pages, no shared
// label at all, and parts of several pages refused.
TEST(WholeTslModelSeeds, TheSeedsReachEveryShapeOfFile) {
    int allPages = 0, noShared = 0, renamed = 0, unlabelled = 0, severalRefused = 0;
    // Draws the same 320 cases as the shards but builds nothing, so it tests the model's variety
    // and not the builder.
    for (unsigned seed = 0; seed < kShards * kSeedsPerShard; ++seed) {
        const WholeCase c = drawCase(seed);
        int pages = 0;
        for (const char* s :
             {"## PINREGACTIONS", "## ADVPINREGACTIONS", "## CLOCK", "## STIMULUSFILE", "## RESPONSEFILE"})
            pages += c.workbook.find(s) != std::string::npos;
        allPages += pages == 5;
        noShared += c.shared.empty() && pages > 2;
        severalRefused += c.warnings.size() >= 2;
        std::string body;
        for (const std::string& line : c.body)
            body += line + "\n";
        renamed += body.find("_2: process") != std::string::npos;
        unlabelled += c.workbook.find("\nalpha\n") != std::string::npos &&
                      body.find("alpha: process") != std::string::npos &&
                      body.find("    process is\n") != std::string::npos;
    }
    // Lower bounds out of 320 cases. They fail when a change to the draws leaves one of these
    // shapes too rare for the comparison above to mean much.
    EXPECT_GT(allPages, 10);
    EXPECT_GT(noShared, 3);
    EXPECT_GT(renamed, 5);
    EXPECT_GT(unlabelled, 10);
    EXPECT_GT(severalRefused, 10);
}

} // namespace
