// The device table file against a model of it written from what the table means to its user: random
// tables from fixed seeds (names in any letter case or of bytes outside ASCII, keys in any letter case,
// doubled, padded, missing or malformed, values out of range, comments and keys of no device's, a section
// named twice, every kind of line end) are read at a start, edited in the "KMC definitions" dialog (cells
// typed, names cleared or typed in lower case, rows added), closed with OK or Cancel, devices chosen, and
// read again at the next start. After every step the device list, the chosen device's values, the grid
// and the file's bytes are those of the model.
#include "FlowFixture.h"
#include "IniModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace {

using namespace inimodel;

const char* const Keys[6] = {"ID", "IDmask", "prog", "data", "prot", "wait"};
const char* const GridDefaults[6] = {"$0", "$3FFF", "$400", "$40", "1", "10"};
const int32_t InUse[6] = {0, 0x3FFF, 1024, 64, 1, 10};

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// LoadDefinitions: the section names sorted without regard to letter case.
std::vector<std::string> sortedNames(const ModelFile& file) {
    std::vector<std::string> names;
    for (const ModelSection& s : file.sections)
        names.push_back(s.name);
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return lowered(a) < lowered(b); });
    return names;
}

std::vector<DeviceTableDialog::Row> gridOf(const ModelFile& file) {
    std::vector<DeviceTableDialog::Row> rows{DeviceTableDialog::Headers};
    for (const std::string& name : sortedNames(file)) {
        DeviceTableDialog::Row row;
        row[0] = name;
        for (size_t k = 0; k < 6; ++k)
            row[k + 1] = file.value(name, Keys[k]).value_or(GridDefaults[k]);
        rows.push_back(row);
    }
    return rows;
}

// combo_devicesChange: the values of the section, the defaults in use where a key is missing or not an
// integer. The program takes an entry only when its sizes fit the image and its write cycle a second.
DeviceParams paramsOf(const ModelFile& file, const std::string& name, bool selected) {
    int32_t v[6];
    for (size_t k = 0; k < 6; ++k) {
        std::optional<std::string> text = file.value(name, Keys[k]);
        v[k] = text ? integerOf(*text).value_or(InUse[k]) : InUse[k];
    }
    DeviceParams p;
    p.name = name;
    const bool usable = v[2] >= 0 && v[2] <= 16384 && v[3] >= 0 && v[3] <= 1024 && v[2] + v[3] != 0 &&
                        v[5] >= 0 && v[5] <= 1000;
    if (selected && !usable)
        return p;
    p.ID = v[0];
    p.IDmask = v[1];
    p.prog = v[2];
    p.data = v[3];
    p.prot = v[4];
    p.wait = v[5];
    p.known = selected;
    return p;
}

// FormClose after OK: every row with a name writes its six cells as typed to the section of its name in
// upper case; no section goes.
void writeRows(ModelFile& file, const std::vector<DeviceTableDialog::Row>& rows) {
    for (size_t r = 1; r < rows.size(); ++r) {
        const std::string name = upper(stripped(rows[r][0]));
        if (name.empty())
            continue;
        ModelSection* section = file.find(name);
        if (!section) {
            file.sections.push_back({name, {}});
            section = &file.sections.back();
        }
        for (size_t k = 0; k < 6; ++k) {
            const std::string value = oneLine(rows[r][k + 1]);
            bool found = false;
            for (ModelLine& l : section->lines)
                if (!found && !l.key.empty() && lowered(l.key) == lowered(Keys[k])) {
                    l.text = value;
                    found = true;
                }
            if (!found)
                section->lines.push_back({Keys[k], value});
        }
    }
}

struct Generator {
    std::mt19937 rng;
    explicit Generator(unsigned seed) : rng(seed) {}

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
    bool chance(int percent) { return static_cast<int>(below(100)) < percent; }
    template <size_t N> const char* pick(const char* const (&items)[N]) { return items[below(N)]; }

    std::string padding() {
        static const char* const pads[] = {"", "", "", " ", "\t", " \t "};
        return pick(pads);
    }
    std::string lineEnd() {
        static const char* const ends[] = {"\r\n", "\r\n", "\n", "\r"};
        return pick(ends);
    }
    std::string mixedCase(const std::string& name) {
        std::string out = name;
        for (char& c : out)
            if (chance(30))
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A'
                                                           : (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        return out;
    }
    std::string value() {
        static const char* const values[] = {"$3FFF", "$400", "$40",  "1",    "10",   "16384", "16385",
                                             "-1",    "1024", "1025", "0",    "abc",  "",      "$FFFFFFFF",
                                             "2000",  "1000", "\xB5", "$560", "0x80", " 2 ",   "1 2"};
        return pick(values);
    }

    std::string sectionText(const std::string& name) {
        std::string out = padding() + "[" + padding() + name + padding() + "]" + lineEnd();
        for (size_t i = 0, count = below(9); i < count; ++i) {
            if (chance(15)) {
                static const char* const others[] = {"; from the data sheet", "note = \xB5 rev. B", "no key",
                                                     "=5"};
                out += std::string(pick(others)) + lineEnd();
            } else {
                out += padding() + mixedCase(Keys[below(6)]) + padding() + "=" + padding() + value() +
                       padding() + lineEnd();
            }
        }
        return out;
    }

    std::string fileText() {
        static const char* const names[] = {"KM14A",          "km14b", "Km16",
                                            "KM\xB5\x32\x30", // "KM", the byte B5, "20"
                                            "KM 20",          "X1",    "a",    "KM14A64"};
        std::vector<std::string> pool(std::begin(names), std::end(names));
        std::shuffle(pool.begin(), pool.end(), rng);
        std::string text = chance(20) ? std::string("; the lab's devices") + lineEnd() : "";
        const size_t count = below(5);
        for (size_t i = 0; i < count; ++i)
            text += sectionText(mixedCase(pool[i]));
        if (count > 0 && chance(10))
            text += sectionText(pool[0]); // a section named twice
        return text;
    }
};

enum Step { DialogOk, DialogCancel, DeviceChosen, Restarted, StepCount };

std::vector<int> planOf(unsigned seed) {
    std::mt19937 rng(seed * 104729u + 7u);
    std::vector<int> plan(2 + rng() % 4);
    for (int& step : plan)
        step = static_cast<int>(rng() % StepCount);
    return plan;
}

struct TableRun {
    explicit TableRun(unsigned seed) : gen(seed) {}

    Generator gen;
    FlowFixture f;
    ModelFile file;
    std::string expected; // the file's bytes; empty for no file
    std::vector<std::string> list;
    int selected = -1;

    std::string tableText() const {
        return fileExists(f.paths.deviceTableFile()) ? readText(f.paths.deviceTableFile()) : std::string();
    }

    int indexOf(const std::string& name) const {
        for (size_t i = 0; i < list.size(); ++i)
            if (lowered(list[i]) == lowered(name))
                return static_cast<int>(i);
        return -1;
    }

    // A start lists the table sorted and chooses the device the settings keep, else the first one.
    void start(const std::string& chosen) {
        f.activate();
        list = sortedNames(file);
        selected = chosen.empty() ? -1 : indexOf(chosen);
        if (selected < 0)
            selected = list.empty() ? -1 : 0;
    }

    void check(const std::string& where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(f.flow->deviceNames(), list);
        EXPECT_EQ(f.view.deviceList, list);
        EXPECT_EQ(f.flow->deviceIndex(), selected);
        const DeviceParams want =
            paramsOf(file, selected >= 0 ? list[static_cast<size_t>(selected)] : "", selected >= 0);
        const DeviceParams& got = f.flow->device();
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.known, want.known);
        EXPECT_EQ((std::vector<int32_t>{got.ID, got.IDmask, got.prog, got.data, got.prot, got.wait}),
                  (std::vector<int32_t>{want.ID, want.IDmask, want.prog, want.data, want.prot, want.wait}));
        EXPECT_EQ(tableText(), expected);
        EXPECT_TRUE(f.view.errors.empty());
    }

    // Cells typed, names cleared or typed in lower case with blanks, rows added: never two rows of one
    // name, which the dialog refuses.
    void edit(std::vector<DeviceTableDialog::Row>& rows) {
        auto taken = [&](const std::string& name) {
            for (size_t r = 1; r < rows.size(); ++r)
                if (upper(stripped(rows[r][0])) == upper(stripped(name)))
                    return true;
            return false;
        };
        static const char* const fresh[] = {"new1", "NEW2", " km30 ", "KM14A", "Km16", "\xB5x"};
        for (size_t n = 0, count = gen.below(6); n < count; ++n) {
            const size_t what = gen.below(5);
            if (what == 0 || rows.size() == 1) {
                DeviceTableDialog::Row row{};
                const std::string name = fresh[gen.below(std::size(fresh))];
                row[0] = taken(name) ? "" : name;
                for (size_t k = 1; k < 7; ++k)
                    if (gen.chance(50))
                        row[k] = gen.value();
                rows.push_back(row);
                continue;
            }
            DeviceTableDialog::Row& row = rows[1 + gen.below(rows.size() - 1)];
            if (what == 1)
                row[0] = "";
            else if (what == 2)
                row[0] = " " + lowered(row[0]) + " ";
            else
                row[1 + gen.below(6)] = gen.chance(10) ? "1\r\n2" : gen.value();
        }
    }

    void dialog(bool ok) {
        const std::string remembered = selected >= 0 ? upper(list[static_cast<size_t>(selected)]) : "";
        std::vector<DeviceTableDialog::Row> rows = gridOf(file);
        f.view.deviceTableDialog = [&](DeviceTableDialog& d) {
            EXPECT_EQ(d.rows(), rows) << "the grid as the dialog opens";
            edit(rows);
            // What the user typed, as the dialog's rows; added rows come through "Add New".
            for (size_t r = 1; r < rows.size(); ++r) {
                if (r >= d.rows().size())
                    d.knop_addClick();
                d.rows()[r] = rows[r];
            }
            return ok;
        };
        f.flow->KMCdefinitions1Click();
        if (!ok)
            return;
        writeRows(file, rows);
        expected = file.bytes();
        file = modelOfText(expected);
        list.clear();
        for (size_t r = 1; r < rows.size(); ++r)
            if (const std::string name = upper(stripped(rows[r][0])); !name.empty())
                list.push_back(name);
        selected = remembered.empty() ? -1 : indexOf(remembered);
    }

    void chooseDevice() {
        selected = static_cast<int>(gen.below(list.size() + 1)) - 1;
        f.flow->combo_devicesChange(selected);
    }

    void restart() {
        const std::string chosen = selected >= 0 ? list[static_cast<size_t>(selected)] : "";
        f.view.closeWindow();
        f.flow.reset();
        start(chosen);
    }

    void go(const std::vector<int>& plan) {
        if (gen.chance(90)) {
            expected = gen.fileText();
            f.dir.write("KmcDefs.ini", expected);
        } else {
            std::filesystem::remove(f.paths.deviceTableFile());
            expected.clear();
        }
        file = modelOfText(expected);
        start("");
        check("start");
        for (size_t n = 0; n < plan.size(); ++n) {
            switch (plan[n]) {
            case DialogOk:
                dialog(true);
                break;
            case DialogCancel:
                dialog(false);
                break;
            case DeviceChosen:
                chooseDevice();
                break;
            case Restarted:
                restart();
                break;
            }
            check("step " + std::to_string(n) + " (" + std::to_string(plan[n]) + ")");
        }
    }
};

constexpr unsigned SeedsPerShard = 20;
constexpr unsigned Shards = 16;

class DeviceTableFileModelShard : public testing::TestWithParam<unsigned> {};

} // namespace

TEST_P(DeviceTableFileModelShard, RandomTablesReadEditedAndWrittenAsTheModelSays) {
    const unsigned first = GetParam() * SeedsPerShard + 1;
    for (unsigned seed = first; seed < first + SeedsPerShard; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TableRun run(seed);
        run.go(planOf(seed));
        if (testing::Test::HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, DeviceTableFileModelShard, testing::Range(0u, Shards));

// The model alone: over all seeds the runs reach every step, an OK after a restart too, and the tables
// hold what the model tells apart.
TEST(DeviceTableFileModel, TheSeedsReachEveryStepAndEntry) {
    std::vector<bool> reached(StepCount, false);
    bool okAfterRestart = false, noFile = false, empty = false, notAscii = false, doubledKey = false,
         unusable = false, missingKey = false, twice = false;
    for (unsigned seed = 1; seed <= Shards * SeedsPerShard; ++seed) {
        const std::vector<int> plan = planOf(seed);
        for (size_t n = 0; n < plan.size(); ++n) {
            reached[static_cast<size_t>(plan[n])] = true;
            okAfterRestart = okAfterRestart || (n > 0 && plan[n - 1] == Restarted && plan[n] == DialogOk);
        }
        Generator gen(seed);
        if (!gen.chance(90)) {
            noFile = true;
            continue;
        }
        const std::string text = gen.fileText();
        const ModelFile file = modelOfText(text);
        empty = empty || file.sections.empty();
        size_t headers = 0;
        for (char c : text)
            headers += c == '[' ? 1 : 0;
        twice = twice || headers > file.sections.size();
        for (const ModelSection& s : file.sections) {
            notAscii = notAscii || s.name.find('\xB5') != std::string::npos;
            unusable = unusable || !paramsOf(file, s.name, true).known;
            missingKey = missingKey || !s.find("prog");
            for (const ModelLine& l : s.lines)
                doubledKey = doubledKey || (l.key.empty() && l.text.find('=') != std::string::npos &&
                                            s.find(stripped(l.text.substr(0, l.text.find('=')))));
        }
    }
    for (int step = 0; step < StepCount; ++step)
        EXPECT_TRUE(reached[static_cast<size_t>(step)]) << step;
    EXPECT_TRUE(okAfterRestart);
    EXPECT_TRUE(noFile);
    EXPECT_TRUE(empty);
    EXPECT_TRUE(notAscii);
    EXPECT_TRUE(doubledKey);
    EXPECT_TRUE(unusable);
    EXPECT_TRUE(missingKey);
    EXPECT_TRUE(twice);
}
