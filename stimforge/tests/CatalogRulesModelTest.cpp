// The catalogue's label, value and name rules held against a small model of their own, on a device and
// program made at random from fixed seeds: the labels typed (characters, reserved words, digits and
// underlines first and last), the values typed for pins, bit fields and registers of every width and
// data-width class, and the names looked up in the lists and among the symbols (case, blanks, tails,
// heads and "|").
#include "BuilderFixture.h"
#include "ClockPageFixture.h"
#include "SignalCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// Shard p runs seeds p, p + 4, p + 8 and so on, so the shards 0 to 3 together take every seed from
// 0 to 239 exactly once.
constexpr int kSeeds = 240;
constexpr int kShards = 4;
constexpr int kCasesPerSeed = 40;

// The tests compare whole message lists with these texts, so the wording, the final full stop and
// the order in which they are given all count.
const char* const kWarning = "A label can use only letters, digits, and underline characters.";
const char* const kReserved = "A label may not be a TSL reserved word.";
const char* const kStart = "A label must start with an alphabetic character.";
const char* const kEnd = "A label may not end with an underline character.";
const char* const kTwice = "A label may not include two successive underline characters.";

// makeDevice hands the same list to the stimulus controller, so the catalogue and the model refuse
// the same words. Entries must stay in lower case, because reserved() lowers only the word it is
// asked about.
const std::vector<std::string> kReservedWords = {"process", "begin", "end", "wait",
                                                 "loop",    "is",    "for", "until"};

// Plain ASCII ranges keep the answer free of the locale and of the sign of char: a byte above 0x7F
// is never a word character.
bool wordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
bool letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}
bool reserved(const std::string& word) {
    return std::find(kReservedWords.begin(), kReservedWords.end(), lower(word)) != kReservedWords.end();
}

// `label` is the text expected in the caller's string afterwards: the cut label when it is
// accepted, the typed text unchanged when it is refused.
struct LabelOutcome {
    bool accepted;
    std::string label;
    std::vector<std::string> messages;
};

// The warning looks at the first character only. "ab-c" is cut to "ab" and accepted without a
// message, while "-ab" gives the warning, is cut to nothing and is then refused with kStart as a
// second message.
LabelOutcome modelLabel(const std::string& typed) {
    LabelOutcome out{false, typed, {}};
    if (!typed.empty() && !wordChar(typed[0]))
        out.messages.push_back(kWarning);
    size_t end = 0;
    while (end < typed.size() && wordChar(typed[end]))
        ++end;
    const std::string cut = typed.substr(0, end);
    const char* refusal = nullptr;
    // The first rule that fails gives the only refusal, so the order shows in the result: "9_" is
    // refused for its start, not its end, and "a__" for its end, not for the two underlines. The
    // test for an empty cut must also stand before cut[0] and cut.back() are read.
    if (reserved(cut))
        refusal = kReserved;
    else if (cut.empty() || !letter(cut[0]))
        refusal = kStart;
    else if (cut.back() == '_')
        refusal = kEnd;
    else if (cut.find("__") != std::string::npos)
        refusal = kTwice;
    if (refusal) {
        out.messages.push_back(refusal);
        return out;
    }
    out.accepted = true;
    out.label = cut;
    return out;
}

// A signal of the random device: kind 0 a pin (single-bit list), 1 a one-bit field, 2 a multi-bit field,
// 3 a register.
struct ModelSignal {
    std::string name;
    int kind;
    int width;
};

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Fills a fixed number of digits from the right. A character that is no hexadecimal digit leaves
// its place at 0, and what does not fit on the left is dropped: "aFg9" gives "09" for two digits
// and "F09" for three.
std::string modelHex(const std::string& text, size_t digits) {
    if (text.empty())
        return text;
    if (text == "x" || text == "X")
        return "X";
    std::string out(digits, '0');
    for (size_t i = 0; i < digits && i < text.size(); ++i) {
        char c = text[text.size() - 1 - i];
        if (isHex(c))
            out[digits - 1 - i] = upper(c);
    }
    return out;
}

// Only blanks are taken off; a tab stays. Once a first non-blank is found there is also a last
// one, so the second search cannot fail.
std::string trimSpaces(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The value a signal takes for a typed text. A register's value keeps one hexadecimal digit for every
// four bits of its width, so that no typed digit the register holds is lost.
std::string modelValue(const ModelSignal* signal, const std::string& typed) {
    std::string t = trimSpaces(typed);
    if (t.empty())
        return t;
    if (t == "x" || t == "X")
        return "X";
    // A name that belongs to no signal has no width to fit, so its text keeps any characters and
    // loses only the outer blanks.
    if (!signal)
        return t;
    switch (signal->kind) {
    case 0:
    case 1:
        // The last character alone decides: "X1" gives "1", while "12" gives "0" because 2 is no
        // bit.
        return t.back() == '0' || t.back() == '1' ? std::string(1, t.back()) : "0";
    case 2: {
        const size_t w = static_cast<size_t>(signal->width);
        if (t.size() == w && t.find_first_not_of("01") == std::string::npos)
            return t;
        // Bits are taken from the right and everything but a 1 counts as 0. With width 4, "x1g1"
        // becomes "0101"; with width 3, "1101" loses its left digit and becomes "101", and "1"
        // becomes "001".
        std::string bits(w, '0');
        for (size_t i = 0; i < w && i < t.size(); ++i)
            if (t[t.size() - 1 - i] == '1')
                bits[w - 1 - i] = '1';
        return bits;
    }
    default:
        // The division rounds up, so 8 bits take two digits and 9 bits take three. The top digit
        // is not masked to the bits that are left: a 9-bit register keeps "FFF".
        return modelHex(t, static_cast<size_t>((signal->width + 3) / 4));
    }
}

// The draws use the engine's raw output with a modulo, not the library's distributions, whose
// results may differ between implementations. A seed named in a failure message can therefore be
// run again.
struct Randomness {
    std::mt19937 rng;
    explicit Randomness(unsigned seed) : rng(seed) {}
    // Gives 0 to n - 1. n must be above 0, since the modulo has no value for 0.
    int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    char pick(const std::string& from) {
        return from[static_cast<size_t>(below(static_cast<int>(from.size())))];
    }
    // The length is 0 to `most`, both included, so an empty text is a regular case. A character
    // that stands twice in the alphabet is drawn twice as often.
    std::string text(const std::string& alphabet, int most) {
        std::string s;
        for (int n = below(most + 1); n > 0; --n)
            s += pick(alphabet);
        return s;
    }
    // One letter and up to six more characters. Such a name may end with an underline or hold two
    // in a row, as signal names are not held to the label rules here.
    std::string name() {
        std::string s(1, pick("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefgh"));
        s += text("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_", 6);
        return s;
    }
};

std::string randomLabel(Randomness& r) {
    switch (r.below(6)) {
    case 0:
        // The tail decides what becomes of the word: "end-" is cut back to "end" and refused as
        // reserved, "end_" is refused for its last character, and "end1" is accepted.
        return kReservedWords[static_cast<size_t>(r.below(static_cast<int>(kReservedWords.size())))] +
               r.text("-_ x1", 2);
    case 1: // the upper-case form of a reserved word
        // The prefix has one to five letters. Only the full "BeGiN" is reserved; "BeG" and the
        // other short ones are accepted as typed.
        return std::string("BeGiN").substr(0, static_cast<size_t>(1 + r.below(5)));
    default:
        // The two bytes above 0x7F are drawn one by one, so a label may hold half of a multi-byte
        // character.
        return r.text("abcXYZ019__-. \t\xc3\xa9\"", 9);
    }
}

// One test instance runs many seeds, and makeDevice only appends to these two lists. They must be
// cleared before each device, or the model would know signals of an earlier seed.
struct CatalogRulesModel : ::testing::TestWithParam<int>, BuilderDoubles {
    std::vector<ModelSignal> signals;
    std::vector<std::string> symbols;

    // A device of random pins, one-bit and multi-bit fields and registers, and a program of random symbols.
    void makeDevice(Randomness& r) {
        // A new controller for each seed keeps names and field types of the previous device out of
        // this one.
        stim = std::make_shared<MemoryStimCtrl>();
        for (const std::string& word : kReservedWords)
            stim->addReservedWord(word);
        std::set<std::string> used;
        std::vector<std::string> pins;
        std::vector<StimSignal> registers, fields;
        // There are 3 to 14 attempts. One that repeats a name is dropped and not replaced, so the
        // device may have fewer signals, but a name stands for one signal only.
        for (int n = 3 + r.below(12); n > 0; --n) {
            ModelSignal s{r.name(), r.below(4), 1};
            // The part before the dot is a random name of its own and need not be a register of
            // this device.
            if (s.kind == 1 || s.kind == 2)
                s.name += "." + r.name();
            if (!used.insert(s.name).second)
                continue;
            // The width may come out as 1. Such a signal still counts as a multi-bit field,
            // because the kind and not the width decides its class.
            if (s.kind == 2)
                s.width = 1 + r.below(16);
            if (s.kind == 3)
                s.width = 1 + r.below(32);
            signals.push_back(s);
            // A pin gets no setFieldType call, yet the test expects GetFieldType to give it a
            // one-bit type and width 1. Its entries in the name lists are all that makes it known.
            if (s.kind == 0) {
                pins.push_back(s.name);
            } else if (s.kind == 3) {
                registers.push_back({s.name, s.width});
                stim->setFieldType(s.name, r.below(2) ? 120 : 121, s.width);
            } else {
                fields.push_back({s.name, s.width});
                stim->setFieldType(s.name, s.kind == 1 ? (r.below(2) ? 100 : 6) : 101, s.width);
            }
        }
        stim->setNames(SignalCatalog::kSingleBitIdType, pins);
        stim->setNames(SignalCatalog::kPinIdType, pins);
        stim->setNames(SignalCatalog::kRegisterIdType, registers);
        stim->setNames(SignalCatalog::kBitFieldIdType, fields);
        std::vector<std::string> all;
        for (const ModelSignal& s : signals)
            all.push_back(s.name);
        // Each list draws its own half of the names, whatever their kind, and about one in five is
        // not set here, so the lists differ from each other.
        for (int idType : SignalCatalog::kListIdTypes) {
            std::vector<std::string> list;
            for (const std::string& name : all)
                if (r.below(2))
                    list.push_back(name);
            if (r.below(5))
                stim->setNames(idType, list);
        }
        host->symbols.clear();
        for (int n = r.below(8); n > 0; --n) {
            // One symbol in four takes the name of the first signal, so that a name can be a
            // signal and a program symbol at once.
            std::string symbol = r.below(4) ? r.name() : all.empty() ? r.name() : all[0];
            host->symbols.push_back({symbol, r.below(3)});
            symbols.push_back(symbol);
        }
    }

    const ModelSignal* signalNamed(const std::string& name) const {
        for (const ModelSignal& s : signals)
            if (s.name == name)
                return &s;
        return nullptr;
    }

    // A name to look up: a known one as it stands, in another case, with blanks, cut, or unknown.
    std::string lookupName(Randomness& r) {
        if (signals.empty() || r.below(5) == 0)
            return r.name();
        std::string name = signals[static_cast<size_t>(r.below(static_cast<int>(signals.size())))].name;
        // The altered name may still be a known one, such as a name that was in lower case
        // already. The caller therefore asks signalNamed about the result and does not assume a
        // miss.
        switch (r.below(6)) {
        case 0:
            return lower(name);
        case 1:
            return " " + name;
        case 2:
            // A name of one letter becomes empty here, which is how the lookups meet an empty
            // name.
            return name.substr(1);
        case 3:
            return name.substr(0, name.size() - 1);
        default:
            return name;
        }
    }
};

TEST_P(CatalogRulesModel, LabelsValuesAndNamesAgreeWithTheModel) {
    for (int seed = GetParam(); seed < kSeeds; seed += kShards) {
        Randomness r(static_cast<unsigned>(seed) * 7919u + 11u);
        signals.clear();
        symbols.clear();
        makeDevice(r);
        // The model takes no notice of this property, so the rules must give the same answers for
        // 1 and for 2.
        host->deviceProperties[93] = 1 + r.below(2);
        // The core is made after the controller, the symbols and the property have been filled, so
        // that it starts out on this seed's device.
        std::unique_ptr<BuilderCore> core = makeCore();
        SignalCatalog& catalog = core->catalog();
        for (int c = 0; c < kCasesPerSeed; ++c) {
            // Labels.
            const std::string typed = randomLabel(r);
            const LabelOutcome expected = modelLabel(typed);
            messages.clear();
            std::string label = typed;
            EXPECT_EQ(catalog.ValidateLabel(label), expected.accepted)
                << "seed " << seed << " '" << typed << "'";
            EXPECT_EQ(label, expected.label) << "seed " << seed << " '" << typed << "'";
            EXPECT_EQ(messages.texts(), expected.messages) << "seed " << seed << " '" << typed << "'";
            // A label kept as it stands is one the TSL may use again from a workbook.
            EXPECT_EQ(catalog.IsAcceptedLabel(typed), expected.accepted && expected.label == typed)
                << "seed " << seed << " '" << typed << "'";

            // Values.
            const std::string name = lookupName(r);
            const ModelSignal* signal = signalNamed(name);
            const std::string value = r.text(" 01xX2aFg9", 6);
            std::string normalised = value;
            const std::string want = modelValue(signal, value);
            const bool fitted = catalog.NormalizeSignalValue(name, normalised);
            EXPECT_EQ(normalised, want) << "seed " << seed << " " << name << " '" << value << "'";
            // The result tells whether the text already fitted: an empty value gives true, while "
            // 1" is changed to "1" and gives false.
            EXPECT_EQ(fitted, want == value) << "seed " << seed << " " << name << " '" << value << "'";

            // Lookups.
            std::optional<SfrFieldType> field = catalog.GetFieldType(name);
            EXPECT_EQ(field.has_value(), signal != nullptr) << "seed " << seed << " " << name;
            if (field && signal) {
                EXPECT_EQ(field->width, signal->width) << name;
                EXPECT_EQ(isOneBitType(field->type), signal->kind <= 1) << name;
                EXPECT_EQ(isMultiBitType(field->type), signal->kind == 2) << name;
            }
            const int k = r.below(SignalCatalog::kListCount);
            const std::string list = "|" + catalog.StimNameList(k) + "|";
            // The bars around the list and the name make only whole entries match, so "RA" is not
            // found in "|RA0|". An empty name needs its own test, as an empty list becomes "||"
            // and would seem to hold it.
            EXPECT_EQ(catalog.IsInStimList(name, k),
                      !name.empty() && list.find("|" + name + "|") != std::string::npos)
                << "seed " << seed << " " << name << " list " << k;
            // A tail of "|" or "x" turns a known symbol into a near miss; half of the time the
            // tail is empty and the symbol should be found.
            const std::string symbol = r.below(2) && !symbols.empty() ? symbols[0] + r.text("|x", 1) : name;
            EXPECT_EQ(catalog.IsProgramSymbol(symbol),
                      std::find(symbols.begin(), symbols.end(), symbol) != symbols.end())
                << "seed " << seed << " " << symbol;
        }
    }
}

// The same labels typed into a Clock Stimulus row's Label cell, beside a row labelled "clk" and the
// Advanced page's condition COND1: the cell keeps the label the rules take, or is emptied after their
// message or the page's own for a label in use, and the TSL names the row's process by what the cell
// kept.
struct ClockLabelsModel : ClockPageFixture, ::testing::WithParamInterface<int> {};

TEST_P(ClockLabelsModel, TypedLabelsAreKeptOrRefusedAsTheModelSays) {
    // Both rows are completed so that each yields a process in the TSL, which the checks below
    // search for.
    completeRow(1, "RA0");
    completeRow(2, "RA1");
    ASSERT_TRUE(typeLabel(1, "clk"));
    for (int seed = GetParam(); seed < kSeeds; seed += kShards) {
        Randomness r(static_cast<unsigned>(seed) * 104729u + 3u);
        for (int c = 0; c < 6; ++c) {
            std::string typed = randomLabel(r);
            // The tail has only hyphens and blanks, so every such text is cut to "clk" and
            // collides with row 1 after the cut, not before it.
            if (r.below(6) == 0)
                typed = r.below(2) ? "clk" + r.text("- ", 2) : "COND1";
            LabelOutcome expected = modelLabel(typed);
            if (expected.accepted && (expected.label == "clk" || expected.label == "COND1")) {
                expected = {false, "", {"This label is already being used."}};
            }
            // Emptying the label is no refusal: the cell is cleared without a message, although
            // modelLabel would refuse an empty text.
            if (typed.empty())
                expected = {false, "", {}};
            messages.clear();
            ASSERT_TRUE(typeLabel(2, typed.c_str()));
            const std::string kept = expected.accepted ? expected.label : "";
            EXPECT_EQ(cell(2, ClockStimulusPage::kLabel), kept) << "seed " << seed << " '" << typed << "'";
            EXPECT_EQ(messages.texts(), expected.messages) << "seed " << seed << " '" << typed << "'";
            const std::string tsl = tslText();
            const std::string process = kept.empty() ? "    process is\n" : "    " + kept + ": process is\n";
            EXPECT_NE(tsl.find("    clk: process is\n"), std::string::npos) << tsl;
            // The search begins at the end of the clk process, so row 1 cannot satisfy it. If that
            // end is missing, the search starts at npos and fails as well.
            EXPECT_NE(tsl.find(process, tsl.find("end process clk;")), std::string::npos)
                << "seed " << seed << " '" << typed << "'\n"
                << tsl;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, ClockLabelsModel, ::testing::Range(0, kShards));

// The random labels reach every answer of the rules: accepted as typed, cut, and each refusal.
TEST(CatalogRulesModelAlone, TheSeedsReachEveryLabelEnding) {
    // This guards the generator rather than the catalogue: should a change of the alphabets make
    // one ending unreachable, the set differs and the test fails. It draws labels only, without a
    // device, so its labels are not the sequence of the test above.
    std::set<std::string> reached;
    for (int seed = 0; seed < kSeeds; ++seed) {
        Randomness r(static_cast<unsigned>(seed) * 7919u + 11u);
        for (int c = 0; c < kCasesPerSeed; ++c) {
            const std::string typed = randomLabel(r);
            const LabelOutcome outcome = modelLabel(typed);
            // The refusal is the last message, since a warning comes before it. The warning is
            // therefore recorded separately below.
            reached.insert(!outcome.accepted        ? outcome.messages.back()
                           : outcome.label == typed ? std::string("kept")
                                                    : std::string("cut"));
            if (!outcome.messages.empty() && outcome.messages.front() == kWarning)
                reached.insert("warned");
        }
    }
    EXPECT_EQ(reached, (std::set<std::string>{kReserved, kStart, kEnd, kTwice, "kept", "cut", "warned"}));
}

INSTANTIATE_TEST_SUITE_P(Shards, CatalogRulesModel, ::testing::Range(0, kShards));

} // namespace
