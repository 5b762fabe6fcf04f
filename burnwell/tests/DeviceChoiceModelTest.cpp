// The device table dialog and the device it chooses, against a model of their own: random sessions of the
// "KMC definitions" dialog from fixed seeds (Enter and Down walking the grid and appending rows, "Add New",
// cells typed, names cleared or given in lower case, OK or Cancel), devices picked in the list, and the
// operations run on the device chosen. After every step the device list, its selection, the grid's cursor
// and the chosen device's values are the model's, and a read, verify, write or erase covers the words and
// bytes of that device: its program words at their addresses, its data bytes, the eight configuration
// words, its ID check and its protocol's data erase.
#include "FlowFixture.h"
#include "TextTools.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>

namespace {

const char* const Keys[6] = {"ID", "IDmask", "prog", "data", "prot", "wait"};
const char* const GridDefaults[6] = {"$0", "$3FFF", "$400", "$40", "1", "10"};
const int32_t InUse[6] = {0, 0x3FFF, 1024, 64, 1, 10};

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A value of the table: decimal with an optional minus, or hexadecimal after a "$".
std::optional<int32_t> integerOf(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    int64_t v = 0;
    if (text[0] == '$') {
        if (text.size() == 1 || text.size() > 9)
            return std::nullopt;
        for (char c : text.substr(1)) {
            const int d = c >= '0' && c <= '9' ? c - '0' : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1);
            if (d < 0)
                return std::nullopt;
            v = v * 16 + d;
        }
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    }
    const bool negative = text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 9)
        return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return static_cast<int32_t>(negative ? -v : v);
}

bool sameName(const std::string& a, const std::string& b) {
    return upper(a) == upper(b);
}

using Row = DeviceTableDialog::Row;

struct Section {
    std::string name;
    std::map<std::string, std::string> values; // by key as in Keys
};

struct Table {
    std::vector<Section> sections;

    Section* find(const std::string& name) {
        for (Section& s : sections)
            if (sameName(s.name, name))
                return &s;
        return nullptr;
    }
    const Section* find(const std::string& name) const { return const_cast<Table*>(this)->find(name); }

    std::vector<std::string> sortedNames() const {
        std::vector<std::string> names;
        for (const Section& s : sections)
            names.push_back(s.name);
        std::stable_sort(names.begin(), names.end(),
                         [](const std::string& a, const std::string& b) { return upper(a) < upper(b); });
        return names;
    }

    std::string text() const {
        std::string out;
        for (const Section& s : sections) {
            out += "[" + s.name + "]\r\n";
            for (const auto& [key, value] : s.values)
                out += key + "=" + value + "\r\n";
        }
        return out;
    }
};

// The device's values as a pick of the list gives them: the defaults in use for a key that is missing or
// not an integer; an entry the images cannot hold (or that would hold a cancel for longer than a second)
// gives the defaults and no known device.
struct Chosen {
    int32_t v[6];
    bool known;
};

Chosen chosenOf(const Table& table, const std::string& name, bool selected) {
    Chosen c{};
    const Section* s = selected ? table.find(name) : nullptr;
    for (size_t k = 0; k < 6; ++k) {
        c.v[k] = InUse[k];
        if (s)
            if (auto it = s->values.find(Keys[k]); it != s->values.end())
                c.v[k] = integerOf(it->second).value_or(InUse[k]);
    }
    const int32_t prog = c.v[2], data = c.v[3], wait = c.v[5];
    c.known = selected && prog >= 0 && prog <= 16384 && data >= 0 && data <= 1024 && prog + data > 0 &&
              wait >= 0 && wait <= 1000;
    if (selected && !c.known)
        std::copy(std::begin(InUse), std::end(InUse), c.v);
    return c;
}

enum Step { DialogOk, DialogCancel, DevicePicked, DeviceRead, DeviceErased, StepCount };

// The steps of a run, from a generator of their own so that the model alone can tell which runs reach
// which step.
std::vector<int> planOf(unsigned seed) {
    std::mt19937 rng(seed * 7919u + 3u);
    std::vector<int> plan(3 + rng() % 5);
    for (int& step : plan)
        step = static_cast<int>(rng() % StepCount);
    return plan;
}

struct ChoiceRun {
    explicit ChoiceRun(unsigned seed) : rng(seed), plan(planOf(seed)) {}

    std::mt19937 rng;
    std::vector<int> plan;
    FlowFixture f;
    Table table;
    std::vector<std::string> list;
    int selected = -1;

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
    bool chance(int percent) { return static_cast<int>(below(100)) < percent; }
    template <size_t N> const char* pick(const char* const (&items)[N]) { return items[below(N)]; }

    // Values that keep the simulated reads short, with some the program must refuse or read as defaults.
    std::string value(size_t key) {
        static const char* const ids[] = {"$560", "$0560", "1376", "$0", "$562", "x"};
        static const char* const masks[] = {"$3FE0", "$3FFF", "$3FF0", "0", "$FF"};
        static const char* const progs[] = {"$40", "64", "$80",   "128", "200",
                                            "$20", "0",  "16385", "-1",  "abc"};
        static const char* const datas[] = {"16", "$10", "0", "$20", "32", "48", "1025", "-16", "x"};
        static const char* const prots[] = {"1", "2", "$2", "3", "two"};
        // A cycle shorter than the simulated device's spoils its word: 0 and 1 ms are left out.
        static const char* const waits[] = {"2", "3", "$5", "4", "1001", "-1", "w"};
        switch (key) {
        case 0:
            return pick(ids);
        case 1:
            return pick(masks);
        case 2:
            return pick(progs);
        case 3:
            return pick(datas);
        case 4:
            return pick(prots);
        default:
            return pick(waits);
        }
    }
    // A table's values fit the simulated device but for a few: the default 1024 words are read rarely.
    std::string fileValue(size_t key) {
        std::string v = value(key);
        return key == 2 && v == "abc" && chance(70) ? "$40" : v;
    }

    std::string name() {
        static const char* const names[] = {"KM14A", "km14b", "Km16", "KM20X", "x1", "QV8"};
        return pick(names);
    }

    void makeTable() {
        for (size_t i = 0, count = below(4); i < count; ++i) {
            const std::string n = name();
            if (table.find(n))
                continue;
            Section s{n, {}};
            for (size_t k = 0; k < 6; ++k)
                if (chance(70))
                    s.values[Keys[k]] = fileValue(k);
            table.sections.push_back(s);
        }
        f.dir.write("KmcDefs.ini", table.text());
    }

    Chosen expectedDevice() const {
        return chosenOf(table, selected >= 0 ? list[static_cast<size_t>(selected)] : "", selected >= 0);
    }

    void check(const std::string& where) {
        SCOPED_TRACE(where);
        ASSERT_EQ(f.view.deviceList, list);
        ASSERT_EQ(f.view.deviceSelected, selected);
        ASSERT_EQ(f.flow->deviceIndex(), selected);
        const Chosen want = expectedDevice();
        const DeviceParams& got = f.flow->device();
        EXPECT_EQ(got.name, selected >= 0 ? list[static_cast<size_t>(selected)] : "");
        EXPECT_EQ(got.known, want.known);
        EXPECT_EQ((std::vector<int32_t>{got.ID, got.IDmask, got.prog, got.data, got.prot, got.wait}),
                  std::vector<int32_t>(std::begin(want.v), std::end(want.v)));
        EXPECT_TRUE(f.view.errors.empty()) << f.view.errors.front();
    }

    // The grid as the dialog opens: the sections sorted, each cell its value or the grid default.
    std::vector<Row> gridOf() const {
        std::vector<Row> rows{DeviceTableDialog::Headers};
        for (const std::string& n : table.sortedNames()) {
            Row row;
            row[0] = n;
            const Section& s = *table.find(n);
            for (size_t k = 0; k < 6; ++k) {
                auto it = s.values.find(Keys[k]);
                row[k + 1] = it != s.values.end() ? it->second : GridDefaults[k];
            }
            rows.push_back(row);
        }
        return rows;
    }

    // One session of keys and typing on the dialog, the model's grid and cursor beside it.
    void session(DeviceTableDialog& d, std::vector<Row>& rows) {
        using Cell = DeviceTableDialog::Cell;
        using Key = DeviceTableDialog::Key;
        Cell at{1, 0};
        auto append = [&] {
            rows.push_back(Row{});
            return Cell{rows.size() - 1, 0};
        };
        for (size_t n = 0, count = below(16); n < count; ++n) {
            const size_t what = below(7);
            if (rows.size() == 1 || what == 0) {
                ASSERT_EQ(d.knop_addClick(), append());
                at = Cell{rows.size() - 1, 0};
                continue;
            }
            if (at.row >= rows.size())
                at = Cell{rows.size() - 1, at.column};
            Cell want;
            if (what == 1) {
                want = at.column < 6 ? Cell{at.row, at.column + 1}
                                     : (at.row + 1 == rows.size() ? append() : Cell{at.row + 1, 1});
                ASSERT_EQ(d.gridKeyDown(Key::Enter, at), want) << "Enter at " << at.row << "," << at.column;
            } else if (what == 2) {
                want = at.row + 1 == rows.size() ? append() : Cell{at.row + 1, at.column};
                ASSERT_EQ(d.gridKeyDown(Key::Down, at), want) << "Down at " << at.row << "," << at.column;
            } else if (what == 3) {
                // A cell clicked.
                want = Cell{1 + below(rows.size() - 1), below(7)};
            } else {
                // Typed into the cell under the cursor: a name, a cleared name, or a value.
                std::string typed;
                if (at.column == 0)
                    typed = chance(25) ? "" : (chance(30) ? " " + name() + " " : name());
                else
                    typed = value(at.column - 1);
                rows[at.row][at.column] = typed;
                d.rows()[at.row][at.column] = typed;
                want = at;
            }
            at = want;
        }
        ASSERT_EQ(d.rows(), rows);
    }

    void dialog(bool ok) {
        const std::string remembered = selected >= 0 ? upper(trim(list[static_cast<size_t>(selected)])) : "";
        std::vector<Row> rows = gridOf();
        bool shown = false;
        f.view.deviceTableDialog = [&](DeviceTableDialog& d) {
            shown = true;
            EXPECT_EQ(d.rows(), rows) << "the grid as the dialog opens";
            session(d, rows);
            return ok;
        };
        f.flow->KMCdefinitions1Click();
        ASSERT_TRUE(shown);
        if (!ok)
            return; // Cancel leaves the list, its selection and the device as they were.
        std::vector<std::string> names;
        for (size_t r = 1; r < rows.size(); ++r)
            if (const std::string n = upper(trim(rows[r][0])); !n.empty()) {
                for (const std::string& earlier : names)
                    if (earlier == n) {
                        // Two rows of one device are refused with a message, and nothing changes.
                        ASSERT_EQ(f.view.errors.size(), 1u);
                        f.view.errors.clear();
                        return;
                    }
                names.push_back(n);
            }
        for (size_t r = 1; r < rows.size(); ++r) {
            const std::string n = upper(trim(rows[r][0]));
            if (n.empty())
                continue;
            Section* s = table.find(n);
            if (!s) {
                table.sections.push_back({n, {}});
                s = &table.sections.back();
            }
            for (size_t k = 0; k < 6; ++k)
                s->values[Keys[k]] = rows[r][k + 1];
        }
        list = names;
        selected = -1;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == remembered)
                selected = static_cast<int>(i);
        deviceChangeSaid();
    }

    // "Device Changed = " and the name; an entry that cannot be used says why in a line of its own.
    void deviceChangeSaid() {
        const std::vector<std::string>& h = f.view.historyLines;
        const std::string name = selected >= 0 ? list[static_cast<size_t>(selected)] : "";
        const bool refused = selected >= 0 && !expectedDevice().known;
        ASSERT_GE(h.size(), refused ? 3u : 2u);
        const size_t at = h.size() - (refused ? 3 : 2);
        EXPECT_EQ(h[at], "");
        EXPECT_EQ(h[at + 1], "Device Changed = " + name);
        if (refused) {
            EXPECT_EQ(h[at + 2].rfind("... Device unknown, ", 0), 0u) << h[at + 2];
        }
    }

    void historySays(const std::vector<std::string>& tail) {
        const std::vector<std::string>& h = f.view.historyLines;
        ASSERT_GE(h.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(h.end() - static_cast<std::ptrdiff_t>(tail.size()), h.end()),
                  tail);
    }

    void pickDevice() {
        selected = static_cast<int>(below(list.size() + 1)) - 1;
        f.flow->combo_devicesChange(selected);
        f.view.deviceSelected = selected; // the list itself shows the pick
        deviceChangeSaid();
    }

    size_t commands(DeviceCommand code, uint32_t from, uint32_t below) const {
        size_t n = 0;
        for (const SimCommandRecord& r : f.box.device().commandLog())
            n += r.code == static_cast<uint8_t>(code) && r.address >= from && r.address < below ? 1 : 0;
        return n;
    }
    size_t commands(DeviceCommand code) const { return commands(code, 0, UINT32_MAX); }

    // The program words of the device at their addresses, once each; then its data bytes and the eight
    // configuration words.
    void expectReadCovers(uint32_t prog, uint32_t data) {
        std::vector<uint32_t> programAddresses;
        for (const SimCommandRecord& r : f.box.device().commandLog())
            if (r.code == static_cast<uint8_t>(DeviceCommand::ReadProgramWord) && r.address < 0x2000)
                programAddresses.push_back(r.address);
        std::vector<uint32_t> want(prog);
        for (uint32_t i = 0; i < prog; ++i)
            want[i] = i;
        EXPECT_EQ(programAddresses, want);
        EXPECT_EQ(commands(DeviceCommand::ReadDataByte), data);
        EXPECT_EQ(commands(DeviceCommand::ReadProgramWord, 0x2000, 0x2008), 8u);
    }

    void readDevice() {
        const Chosen want = expectedDevice();
        const auto prog = static_cast<uint32_t>(want.v[2]);
        const auto data = static_cast<uint32_t>(want.v[3]);
        const bool idOk = (0x0562u & static_cast<uint32_t>(want.v[1])) == static_cast<uint32_t>(want.v[0]);
        const std::string name = selected >= 0 ? list[static_cast<size_t>(selected)] : "";

        f.box.device().clearCommandLog();
        f.flow->ReadDevice1Click();
        expectReadCovers(prog, data);
        std::vector<std::string> tail{"", "Device Read"};
        if (!idOk)
            tail.push_back("... Device ID not correct");
        tail.push_back("... done");
        historySays(tail);
        EXPECT_EQ(f.view.fileNameBox, "Device = " + name);
        // A blank device shows no program line; one data line per 16 bytes, headed by its address.
        EXPECT_TRUE(f.view.programLines.empty());
        ASSERT_EQ(f.view.boxes.dataLines.size(), data / 16);
        for (size_t g = 0; g < data / 16; ++g)
            EXPECT_EQ(f.view.boxes.dataLines[g].substr(0, 7), hexText(0x2100 + 16 * g, 4) + ":  ");
        EXPECT_EQ(f.view.configText.substr(0, 7), "2000:  ");

        // An unknown device is read with the defaults in use; its verify and write are left out here, as
        // long as a read of 1024 words.
        if (!want.known)
            return;
        f.box.device().clearCommandLog();
        f.flow->VerifyDevice1Click();
        expectReadCovers(prog, data);
        if (idOk)
            historySays({"", "Device Verify", "... Verify Ok"});
        else
            historySays({"", "Device Verify", "... Device ID not correct", "... Verify found 1 errors"});
        if (!idOk) {
            std::vector<std::string> line{"2006: 0562 0562"};
            EXPECT_EQ(f.view.verifyLines, line);
        }

        // The image just read written back: the device already holds it, so nothing but the eight
        // configuration words is written; program memory ends after 20 blank words.
        f.box.device().clearCommandLog();
        f.flow->WriteDevice1Click();
        std::vector<std::string> written{"", "Device Write", "... NO Device ID check !!!",
                                         "... NO BULKerase before programming !!!"};
        if (prog >= 20)
            written.push_back("... many $3FFF, ready !!!");
        written.push_back("... ok");
        historySays(written);
        EXPECT_EQ(commands(DeviceCommand::ReadProgramWord, 0, 0x2000), std::min(prog, 20u));
        EXPECT_EQ(commands(DeviceCommand::ReadDataByte), data);
        EXPECT_EQ(commands(DeviceCommand::LoadDataByte), 0u);
        EXPECT_EQ(commands(DeviceCommand::LoadProgramWord, 0x2000, 0x2008), 8u);
        EXPECT_EQ(commands(DeviceCommand::LoadProgramWord), 8u);
        EXPECT_EQ(commands(DeviceCommand::IncrementAddress), prog + data + 8);
    }

    void eraseDevice() {
        const Chosen want = expectedDevice();
        const bool idOk = (0x0562u & static_cast<uint32_t>(want.v[1])) == static_cast<uint32_t>(want.v[0]);
        f.box.device().clearCommandLog();
        f.flow->EraseDevice1Click();
        if (!want.known) {
            historySays({"", "Device Erase", "... Device unknown, Erase aborted", "... done"});
            EXPECT_TRUE(f.box.device().commandLog().empty());
            f.flow->WriteDevice1Click();
            historySays({"", "Device Write", "... Device unknown, Write aborted"});
            EXPECT_TRUE(f.box.device().commandLog().empty());
        } else if (!idOk) {
            historySays({"", "Device Erase", "... Device ID not correct",
                         "... Device ID not correct, Erase aborted", "... done"});
            EXPECT_EQ(commands(DeviceCommand::EraseStep1), 0u);
        } else {
            historySays({"", "Device Erase", "... done"});
            EXPECT_EQ(commands(DeviceCommand::EraseStep1), want.v[4] == 2 ? 4u : 2u);
            EXPECT_EQ(commands(DeviceCommand::LoadDataByte), want.v[4] == 2 ? 1u : 0u);
        }
    }

    void go() {
        makeTable();
        f.activate();
        list = table.sortedNames();
        selected = list.empty() ? -1 : 0;
        f.box.device().setLogging(true);
        check("start");
        for (size_t n = 0; n < plan.size() && !testing::Test::HasFatalFailure(); ++n) {
            const int step = plan[n];
            switch (step) {
            case DialogOk:
                dialog(true);
                break;
            case DialogCancel:
                dialog(false);
                break;
            case DevicePicked:
                pickDevice();
                break;
            case DeviceRead:
                readDevice();
                break;
            case DeviceErased:
                eraseDevice();
                break;
            }
            check("step " + std::to_string(n) + " (" + std::to_string(step) + ")");
        }
    }
};

constexpr unsigned SeedsPerShard = 1;
constexpr unsigned Shards = 40;

class DeviceChoiceModelShard : public testing::TestWithParam<unsigned> {};

} // namespace

TEST_P(DeviceChoiceModelShard, DialogSessionsAndTheDeviceChosenAreTheModels) {
    const unsigned first = GetParam() * SeedsPerShard + 1;
    for (unsigned seed = first; seed < first + SeedsPerShard; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ChoiceRun run(seed);
        run.go();
        if (testing::Test::HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, DeviceChoiceModelShard, testing::Range(0u, Shards));

// The plans alone: over all seeds every step is taken, a dialog's OK follows a device picked and is
// followed by a read on the device it chose, and a Cancel follows an OK.
TEST(DeviceChoiceModel, TheSeedsReachEveryStep) {
    std::vector<bool> reached(StepCount, false);
    bool okAfterPick = false, readAfterOk = false, cancelAfterOk = false;
    for (unsigned seed = 1; seed <= Shards * SeedsPerShard; ++seed) {
        const std::vector<int> plan = planOf(seed);
        for (size_t n = 0; n < plan.size(); ++n) {
            reached[static_cast<size_t>(plan[n])] = true;
            if (n == 0)
                continue;
            okAfterPick = okAfterPick || (plan[n - 1] == DevicePicked && plan[n] == DialogOk);
            readAfterOk = readAfterOk || (plan[n - 1] == DialogOk && plan[n] == DeviceRead);
            cancelAfterOk = cancelAfterOk || (plan[n - 1] == DialogOk && plan[n] == DialogCancel);
        }
    }
    EXPECT_EQ(reached, std::vector<bool>(StepCount, true));
    EXPECT_TRUE(okAfterPick);
    EXPECT_TRUE(readAfterOk);
    EXPECT_TRUE(cancelAfterOk);
}
