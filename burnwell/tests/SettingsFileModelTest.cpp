// The settings file against a model of it written from what the file means to its user, not from the
// program's code: random files from fixed seeds (keys in any letter case, doubled, padded with blanks,
// missing, malformed, long or of bytes outside ASCII, comments, other sections, every kind of line end)
// are read at a start, changed through the settings dialog, the windows and the device list, written back
// at OK and at exit and read again at the next start. After every step the values the program uses and
// the file's bytes are those of the model.
#include "FlowFixture.h"
#include "IniModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <regex>

namespace {

using namespace inimodel;

// The order is shared with BoolDefaults and with the pointer list in checkValues, which are
// matched to it by index. A key added here needs its place in both, and also in saveModel and
// editSettings, which name the flags one by one.
const char* const GeneralBools[] = {"dtr_data",
                                    "dtr_cts",
                                    "USB_module",
                                    "cb_verify_during_prog",
                                    "cb_verify_after_prog",
                                    "cb_check_ID_before_program",
                                    "cb_bulkerase_before_program",
                                    "cb_fast_FF_program",
                                    "cb_fast_start_stop",
                                    "cb_debug_window",
                                    "cb_fast_RS232_debug"};
// One default for each key above, in the same order; loadModel indexes it by the length of
// GeneralBools, so the two must stay equally long.
const bool BoolDefaults[] = {true, true, false, false, false, false, false, true, true, true, false};

// What the program holds of the settings, as the user sees them.
struct ModelSettings {
    // These have no initial values: start() runs loadModel, which sets all four, before anything
    // reads them.
    int32_t top, left, height, width; // the main window
    std::map<std::string, bool> flags;
    // The index as the file gave it, used only to choose the device at a start. A save writes
    // ModelState::deviceIndex instead.
    int32_t combo_devices = 0;
    int32_t spin_retries = 3;
    std::string help, data;
    // The default 16 names none of the eight ports below.
    int32_t commport = 16;
    WindowPlace debug;
    int32_t sendFormat = 0;
    // The width as of the last load. ModelState::debugWidth follows the window itself, so the two
    // differ between a move and the next load; the same holds for the places of both windows.
    int32_t memoWidth = 0;
    std::string ports[8];
};

// The user's view of the program between the steps: where its windows are and which device is chosen.
struct ModelState {
    ModelSettings settings;
    // These places must be the ones the fixture's view starts with: where the file has no keys for
    // them the first start leaves them alone, and checkValues then compares both sides.
    WindowPlace mainPlace{100, 200, 600, 800};
    WindowPlace debugPlace{10, 20, 300, 400};
    int32_t debugWidth = 150;
    int deviceIndex = -1;
};

// Entry n belongs to key COM(n+1), so COM5 defaults to /dev/ttyUSB0.
const char* const DefaultPorts[8] = {"/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyS2",   "/dev/ttyS3",
                                     "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB3"};

// An absent key and a value that is no integer end in the same fallback: with spin_retries=abc or
// without the line the result is 3.
int32_t integerIn(const ModelFile& f, const char* section, const char* key, int32_t fallback) {
    std::optional<std::string> v = f.value(section, key);
    return v ? integerOf(*v).value_or(fallback) : fallback;
}

// LoadSettings: what the file lacks or holds malformed takes the default; the windows keep their places
// for what the file does not give, and the main window its size in any case.
void loadModel(const ModelFile& f, ModelState& st, const std::string& folder,
               const std::vector<std::string>& args) {
    ModelSettings& s = st.settings;
    s.top = integerIn(f, "General", "top", st.mainPlace.top);
    s.left = integerIn(f, "General", "left", st.mainPlace.left);
    // The size is taken from the window although saveModel writes height and width, so editing
    // those two keys in the file has no effect.
    s.height = st.mainPlace.height;
    s.width = st.mainPlace.width;
    // The window moves to what was read, which makes it the fallback of the next load. This has to
    // follow the two reads above, which still need the old place.
    st.mainPlace.top = s.top;
    st.mainPlace.left = s.left;
    // Zero is false and every other integer is true, so -7 counts as set. A malformed value takes
    // the key's default, not false.
    for (size_t i = 0; i < std::size(GeneralBools); ++i)
        s.flags[GeneralBools[i]] = integerIn(f, "General", GeneralBools[i], BoolDefaults[i] ? 1 : 0) != 0;
    s.combo_devices = integerIn(f, "General", "combo_devices", 0);
    s.spin_retries = integerIn(f, "General", "spin_retries", 3);
    s.help = f.value("General", "Edit_helppath").value_or(folder + "help/");
    // The first argument beats the file. As the value lands in the settings, the next save also
    // stores it as Edit_datapath.
    s.data = args.empty() ? f.value("General", "Edit_datapath").value_or(folder) : args.front();
    s.commport = integerIn(f, "Comm", "commport", 16);
    // The whole new place is built before it is assigned, so each missing key falls back to the
    // old place of the window.
    st.debugPlace = {integerIn(f, "Debug", "top", st.debugPlace.top),
                     integerIn(f, "Debug", "left", st.debugPlace.left),
                     integerIn(f, "Debug", "height", st.debugPlace.height),
                     integerIn(f, "Debug", "width", st.debugPlace.width)};
    s.debug = st.debugPlace;
    s.sendFormat = integerIn(f, "Debug", "rg_send_format", 0);
    // Only 0 and 1 are formats. A well-formed 5 passes integerIn and has to be turned into 0 here.
    if (s.sendFormat != 0 && s.sendFormat != 1)
        s.sendFormat = 0;
    st.debugWidth = integerIn(f, "Debug", "Memo_debug", st.debugWidth);
    s.memoWidth = st.debugWidth;
    for (int n = 0; n < 8; ++n)
        s.ports[n] = f.value("Ports", "COM" + std::to_string(n + 1)).value_or(DefaultPorts[n]);
}

// A line break inside a value would end its line in the file and turn the rest into a line of its
// own. CR and LF are replaced one by one, so a CR LF pair becomes two blanks.
std::string line(std::string text) {
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// SaveSettings: each section the program writes holds its keys first, in the order of the table, and
// after them what else the file had there (a user's keys and comments are not lost to a save); other
// sections and the lines before the first section stay. A section the file lacks is added at the end.
void saveModel(ModelFile& f, const ModelState& st) {
    const ModelSettings& s = st.settings;
    auto number = [](int32_t v) { return std::to_string(v); };
    // The places come from the windows as they are now, not from the settings of the last load;
    // this is how a move reaches the file.
    std::vector<ModelLine> general = {{"top", number(st.mainPlace.top)},
                                      {"left", number(st.mainPlace.left)},
                                      {"height", number(st.mainPlace.height)},
                                      {"width", number(st.mainPlace.width)}};
    // at() throws for a flag the map lacks, so a misspelt key stops the test instead of being
    // written as 0. The calls below are interleaved with the other keys because their order is the
    // order in the file.
    auto flag = [&](const char* key) { general.push_back({key, s.flags.at(key) ? "1" : "0"}); };
    flag("dtr_data");
    flag("dtr_cts");
    flag("USB_module");
    // The device chosen now is stored, and this may be -1. The next start reads a negative index
    // as the first device, so "none" does not survive a restart.
    general.push_back({"combo_devices", number(st.deviceIndex)});
    flag("cb_verify_during_prog");
    general.push_back({"spin_retries", number(s.spin_retries)});
    flag("cb_verify_after_prog");
    general.push_back({"Edit_helppath", line(s.help)});
    general.push_back({"Edit_datapath", line(s.data)});
    for (const char* key : {"cb_check_ID_before_program", "cb_bulkerase_before_program", "cb_fast_FF_program",
                            "cb_fast_start_stop", "cb_debug_window", "cb_fast_RS232_debug"})
        flag(key);
    std::vector<ModelLine> comm = {{"commport", number(s.commport)}};
    std::vector<ModelLine> debug = {
        {"top", number(st.debugPlace.top)},       {"left", number(st.debugPlace.left)},
        {"height", number(st.debugPlace.height)}, {"width", number(st.debugPlace.width)},
        {"rg_send_format", number(s.sendFormat)}, {"Memo_debug", number(st.debugWidth)}};
    std::vector<ModelLine> ports;
    for (int n = 0; n < 8; ++n)
        ports.push_back({"COM" + std::to_string(n + 1), line(s.ports[n])});

    // Merges one section: the program's lines replace those with the same key, and what remains of
    // the old lines follows in its old order.
    auto put = [&](const char* name, const std::vector<ModelLine>& lines) {
        ModelSection* section = f.find(name);
        if (!section) {
            f.sections.push_back({name, {}});
            // The pointer is taken only after the push, which may move the vector's elements. It
            // is not kept for the next section either, which is looked up afresh.
            section = &f.sections.back();
        }
        std::vector<ModelLine> result = lines;
        // Keys match in any letter case: of "TOP=3" and "mine=1" the first gives way to the new
        // top and the second is kept. Lines without a key, such as comments and the repeats of a
        // doubled key, match nothing and stay.
        for (const ModelLine& l : section->lines) {
            bool own = false;
            for (const ModelLine& o : lines)
                own = own || (!l.key.empty() && lowered(l.key) == lowered(o.key));
            if (!own)
                result.push_back(l);
        }
        section->lines = result;
    };
    // This order decides how missing sections are appended: an empty file gets General, Comm,
    // Debug, Ports, while one that has only Comm ends up as Comm, General, Debug, Ports.
    for (auto& [name, lines] : {std::pair<const char*, const std::vector<ModelLine>&>{"General", general},
                                {"Comm", comm},
                                {"Debug", debug},
                                {"Ports", ports}})
        put(name, lines);
}

// ---- Random files ----------------------------------------------------------------------------------------

struct Generator {
    // All random choices of a run draw from this one engine, so an added or removed draw changes
    // everything after it for that seed. Within one build a seed gives the same file again;
    // another compiler or standard library may give another one, as distributions, shuffle and the
    // evaluation order of operands are theirs to choose.
    std::mt19937 rng;
    explicit Generator(unsigned seed) : rng(seed) {}

    // Gives 0 to n - 1. n must be at least 1, since 0 - 1 wraps round to the largest size_t.
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
    bool chance(int percent) { return static_cast<int>(below(100)) < percent; }
    // Entries are equally likely, so the tables below repeat an entry to make it more frequent.
    template <size_t N> const char* pick(const char* const (&items)[N]) { return items[below(N)]; }

    std::string lettersMixed(const std::string& name) {
        std::string out = name;
        // 1 makes capitals, 2 small letters, and 0 and 3 leave the name alone, so half of the
        // names keep their usual spelling.
        const size_t how = below(4);
        for (char& c : out) {
            if (how == 1 && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            if (how == 2 && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    std::string padding() {
        static const char* const pads[] = {"", "", "", " ", "\t", "  \t "};
        return pick(pads);
    }
    std::string integerValue() {
        // The list holds decimal and hexadecimal spellings, values on both sides of the 32-bit
        // limits, and texts that are no number. What each one means is left to integerOf; the
        // generator does not say which are valid.
        static const char* const values[] = {
            "0",   "1", "5",   "-7",    "$10", "0x1F", "2147483647", "2147483648", "-2147483648", "$FFFFFFFF",
            "abc", "",  "1 2", "00012", "+3",  "$",    "12a",        "$100000000", "\xB5",        "1.0"};
        return pick(values);
    }
    std::string pathValue() {
        // Several entries hold characters that have a meaning at the start of a line or before the
        // equals sign. After that sign "; no comment", "[x]" and "a=b" are plain text.
        static const char* const values[] = {
            "/x/a.hex", "C:\\burn\\help\\", "\xB5\xE9/f.hex", "", "a=b", "; no comment",
            "[x]",      "sim:dev.hex",      "/dev/ttyACM0"};
        // A value of 3000 characters would be cut by a reader with a fixed line buffer.
        if (chance(5))
            return std::string(3000, 'p');
        return pick(values);
    }
    std::string lineEnd() {
        // CR LF is twice as likely as either of the others. The ends are mixed within one file,
        // and a line ended by CR followed by an empty line ended by LF makes one CR LF, not two
        // line ends.
        static const char* const ends[] = {"\r\n", "\r\n", "\n", "\r"};
        return pick(ends);
    }

    // A key line of `key`, spelt and padded at random, with a value of its kind.
    std::string keyLine(const std::string& key, bool path) {
        return padding() + lettersMixed(key) + padding() + "=" + padding() +
               (path ? pathValue() : integerValue()) + padding();
    }

    std::string otherLine() {
        // These are lines the program has no setting for, which a save has to carry over. ";top=9"
        // and "# hash=2" contain an equals sign but must not set anything the program uses.
        static const char* const lines[] = {
            "; written by hand", "mine=1", "old_key = \xB5 kept", "no equals here", "=5",
            "# hash=2",          ";top=9"};
        return pick(lines);
    }

    // The bool of each pair says whether the key takes a path (true) or an integer.
    std::string sectionText(const std::string& name, const std::vector<std::pair<std::string, bool>>& keys) {
        std::string out =
            padding() + "[" + padding() + lettersMixed(name) + padding() + "]" + padding() + lineEnd();
        // Between 0 and three more lines than there are keys. Keys are drawn with replacement, so
        // doubled keys and missing keys both occur: [Comm] has one key and up to four lines, each
        // of which may be a commport.
        const size_t count = below(keys.size() + 4);
        for (size_t i = 0; i < count; ++i) {
            if (chance(15))
                out += otherLine() + lineEnd();
            else if (chance(5))
                out += lineEnd();
            else {
                const auto& key = keys[below(keys.size())];
                out += keyLine(key.first, key.second) + lineEnd();
            }
        }
        return out;
    }

    std::string fileText() {
        std::vector<std::pair<std::string, bool>> general = {
            {"top", false},          {"left", false},          {"height", false},
            {"width", false},        {"combo_devices", false}, {"spin_retries", false},
            {"Edit_helppath", true}, {"Edit_datapath", true}};
        for (const char* key : GeneralBools)
            general.push_back({key, false});
        const std::vector<std::pair<std::string, bool>> comm = {{"commport", false}};
        const std::vector<std::pair<std::string, bool>> debug = {
            {"top", false},   {"left", false},           {"height", false},
            {"width", false}, {"rg_send_format", false}, {"Memo_debug", false}};
        std::vector<std::pair<std::string, bool>> ports;
        for (int n = 1; n <= 8; ++n)
            ports.push_back({"COM" + std::to_string(n), true});
        // "top" also belongs to General and Debug; here it must not affect either window.
        const std::vector<std::pair<std::string, bool>> mine = {{"x", true}, {"top", false}};

        std::vector<std::string> parts;
        if (chance(70))
            parts.push_back(sectionText("General", general));
        if (chance(60))
            parts.push_back(sectionText("Comm", comm));
        if (chance(60))
            parts.push_back(sectionText("Debug", debug));
        if (chance(30))
            parts.push_back(sectionText("Ports", ports));
        if (chance(40))
            parts.push_back(sectionText("Mine", mine));
        if (chance(10))
            parts.push_back(sectionText("General", general)); // a section named twice
        // The sections come in any order, and a save has to leave them in it.
        std::shuffle(parts.begin(), parts.end(), rng);
        // A line before the first section belongs to no section. If this is left out and no
        // section was drawn, the text is empty: a file that exists without content, which is not
        // the same as a missing file.
        std::string text = chance(20) ? otherLine() + lineEnd() : "";
        for (const std::string& p : parts)
            text += p;
        return text;
    }
};

// ---- The steps -------------------------------------------------------------------------------------------

// The steps of a run after its start; leaving is followed by the next start.
enum Step { SettingsOk, SettingsCancel, WindowsMoved, DeviceChosen, Left, StepCount };

std::vector<int> planOf(unsigned seed) {
    // The plan has its own engine, so it can be computed without running the program and does not
    // shift when the file generator changes its draws.
    std::mt19937 rng(seed * 7919u + 13u);
    // Two to five steps.
    std::vector<int> plan(2 + rng() % 4);
    for (int& step : plan)
        step = static_cast<int>(rng() % StepCount);
    return plan;
}

struct ModelRun {
    explicit ModelRun(unsigned seed) : gen(seed) {}

    // Draws the file first, then the argument, then the contents of the steps; the last test of
    // the file repeats the first of these draws.
    Generator gen;
    FlowFixture f;
    ModelState st;
    // The parsed form of the bytes in `expected`; the two are replaced together.
    ModelFile file;
    // Kept apart from `expected`, as a missing file and an empty one both read as an empty text.
    bool fileThere = false;
    std::string expected; // the file's bytes: as first written, or as the program last saved them
    // Passed to every start of the run and to every load of the model, so an argument also applies
    // after a restart.
    std::vector<std::string> args;

    std::string folder() const { return f.paths.folder; }
    std::string settingsText() const {
        return fileExists(f.paths.settingsFile()) ? readText(f.paths.settingsFile()) : std::string();
    }

    void start() {
        st.deviceIndex = -1;
        f.activate(args);
        loadModel(file, st, folder(), args);
        // The device the start chooses: the stored index, a negative one the first device, past the list
        // none.
        const int32_t index = args.size() < 2 ? std::max(st.settings.combo_devices, 0) : 0;
        // A stored -7 selects device 0, while 2147483647 lies past the list and gives -1.
        st.deviceIndex = index < static_cast<int32_t>(f.flow->deviceNames().size()) ? index : -1;
    }

    // Settings of the program are compared with st.settings, the view's fields with the places in
    // st. The two may rightly differ: after a move and a cancelled dialog the settings still hold
    // the place of the last load while the view has the new one.
    void checkValues(const std::string& where) {
        SCOPED_TRACE(where);
        const Settings& s = f.flow->settings();
        const ModelSettings& m = st.settings;
        EXPECT_EQ(s.mainWindow, (WindowPlace{m.top, m.left, m.height, m.width}));
        EXPECT_EQ(f.view.mainPlace, st.mainPlace);
        // The same order as GeneralBools, which the loop below relies on.
        const bool* flags[] = {&s.dtr_data,
                               &s.dtr_cts,
                               &s.USB_module,
                               &s.cb_verify_during_prog,
                               &s.cb_verify_after_prog,
                               &s.cb_check_ID_before_program,
                               &s.cb_bulkerase_before_program,
                               &s.cb_fast_FF_program,
                               &s.cb_fast_start_stop,
                               &s.cb_debug_window,
                               &s.cb_fast_RS232_debug};
        for (size_t i = 0; i < std::size(GeneralBools); ++i)
            EXPECT_EQ(*flags[i], m.flags.at(GeneralBools[i])) << GeneralBools[i];
        // DTR or RTS follows from dtr_data alone; the input is CTS when both flags are equal and
        // DSR when they differ.
        EXPECT_EQ(f.view.lineStatus, std::string("data = ") + (m.flags.at("dtr_data") ? "DTR / " : "RTS / ") +
                                         ((m.flags.at("dtr_data") == m.flags.at("dtr_cts")) ? "CTS" : "DSR"));
        EXPECT_EQ(s.spin_retries, m.spin_retries);
        EXPECT_EQ(s.Edit_helppath, m.help);
        EXPECT_EQ(s.Edit_datapath, m.data);
        EXPECT_EQ(s.commport, m.commport);
        EXPECT_EQ(s.debugWindow, m.debug);
        EXPECT_EQ(f.view.debugPlace, st.debugPlace);
        EXPECT_EQ(s.rg_send_format, m.sendFormat);
        EXPECT_EQ(f.view.sendFormat, m.sendFormat);
        EXPECT_EQ(s.Memo_debug, m.memoWidth);
        EXPECT_EQ(f.view.debugWidth, st.debugWidth);
        // portPath counts from 1, the model's array from 0.
        for (int n = 0; n < 8; ++n)
            EXPECT_EQ(s.portPath(n + 1), m.ports[n]) << "COM" << n + 1;
        EXPECT_EQ(f.flow->deviceIndex(), st.deviceIndex);
    }

    void checkFile(const std::string& where) {
        SCOPED_TRACE(where);
        // Existence is checked separately because settingsText gives an empty text for a missing
        // file too.
        EXPECT_EQ(fileExists(f.paths.settingsFile()), fileThere);
        EXPECT_EQ(settingsText(), expected);
        EXPECT_TRUE(f.view.errors.empty());
    }

    // The dialog's controls and the port dialog's choices, changed at random.
    void editSettings(Settings& s) {
        // The model is changed first and then copied into the program's settings, so both sides
        // hold the same edit whatever was drawn.
        ModelSettings& m = st.settings;
        for (size_t i = 0; i < std::size(GeneralBools); ++i)
            if (gen.chance(30))
                m.flags[GeneralBools[i]] = !m.flags[GeneralBools[i]];
        const int32_t retries[] = {0, 1, 3, -4, 1000000, INT32_MAX};
        if (gen.chance(40))
            m.spin_retries = retries[gen.below(std::size(retries))];
        // The line break tests line(): "/x/a.hex \r\nsecond line" has to come back from the file
        // as one line with three blanks in the middle.
        if (gen.chance(30))
            m.help = gen.pathValue() + (gen.chance(20) ? " \r\nsecond line" : "");
        if (gen.chance(30))
            m.data = gen.pathValue();
        const int32_t ports[] = {-1, 1, 4, 6, 8};
        if (gen.chance(40))
            m.commport = ports[gen.below(std::size(ports))];
        s.dtr_data = m.flags["dtr_data"];
        s.dtr_cts = m.flags["dtr_cts"];
        s.USB_module = m.flags["USB_module"];
        s.cb_verify_during_prog = m.flags["cb_verify_during_prog"];
        s.cb_verify_after_prog = m.flags["cb_verify_after_prog"];
        s.cb_check_ID_before_program = m.flags["cb_check_ID_before_program"];
        s.cb_bulkerase_before_program = m.flags["cb_bulkerase_before_program"];
        s.cb_fast_FF_program = m.flags["cb_fast_FF_program"];
        s.cb_fast_start_stop = m.flags["cb_fast_start_stop"];
        s.cb_debug_window = m.flags["cb_debug_window"];
        s.cb_fast_RS232_debug = m.flags["cb_fast_RS232_debug"];
        s.spin_retries = m.spin_retries;
        s.Edit_helppath = m.help;
        s.Edit_datapath = m.data;
        s.commport = m.commport;
    }

    // OK writes the file and reads it again: the values then are those the file gives back.
    void settingsOk() {
        // The edit runs inside Settings1Click, so the model has its new values only when that call
        // returns; saved() must come after it.
        f.view.settingsDialog = [this](Settings& s) {
            editSettings(s);
            return true;
        };
        f.flow->Settings1Click();
        saved();
        // With an argument given, a data path typed in the dialog reaches the file, but this load
        // puts the argument back into the settings.
        loadModel(file, st, folder(), args);
    }

    void settingsCancel() {
        // editSettings changes the model as well as the dialog's copy, so the whole state is put
        // back afterwards. The generator is not part of it and goes on from where it is.
        ModelState before = st;
        f.view.settingsDialog = [this](Settings& s) {
            editSettings(s);
            return false;
        };
        f.flow->Settings1Click();
        st = before;
    }

    void moveWindows() {
        // The top runs from -50 to 849, so negative places are written and read too. The debug
        // window may even have the size 0.
        st.mainPlace = {static_cast<int32_t>(gen.below(900)) - 50, static_cast<int32_t>(gen.below(1200)),
                        static_cast<int32_t>(gen.below(700)) + 100,
                        static_cast<int32_t>(gen.below(900)) + 100};
        st.debugPlace = {static_cast<int32_t>(gen.below(500)), static_cast<int32_t>(gen.below(500)),
                         static_cast<int32_t>(gen.below(500)), static_cast<int32_t>(gen.below(500))};
        st.debugWidth = static_cast<int32_t>(gen.below(400));
        f.view.mainPlace = st.mainPlace;
        f.view.debugPlace = st.debugPlace;
        f.view.debugWidth = st.debugWidth;
        // Unlike the places, the send format enters the settings at once, through the call below,
        // and needs no save and load.
        st.settings.sendFormat = static_cast<int32_t>(gen.below(2));
        f.view.sendFormat = st.settings.sendFormat;
        f.flow->sendFormatChanged(st.settings.sendFormat);
    }

    void chooseDevice() {
        // Gives -1, 0 or 1, where -1 is no device.
        st.deviceIndex = static_cast<int>(gen.below(3)) - 1;
        f.flow->combo_devicesChange(st.deviceIndex);
    }

    // Closing the window makes the program save, so the model saves as well, with the places and
    // the device of this moment.
    void leave() {
        f.view.closeWindow();
        saved();
    }

    void saved() {
        saveModel(file, st);
        fileThere = true;
        expected = file.bytes();
        // The model goes on from the bytes and not from its lines in memory, so whatever a reading
        // changes, such as blanks round a value, is changed for the next step too.
        file = modelOfText(expected);
    }

    void go(const std::vector<int>& plan) {
        // These two draws must stay the first of the run and in this order: the last test repeats
        // them to know which file each seed gives.
        if (gen.chance(85)) {
            expected = gen.fileText();
            f.dir.write("burnwell.ini", expected);
            file = modelOfText(expected);
            fileThere = true;
        }
        const std::string before = settingsText();
        if (gen.chance(20))
            args = {"/nowhere/argument.hex"};
        start();
        checkValues("start");
        EXPECT_EQ(settingsText(), before) << "a start writes nothing";
        for (size_t n = 0; n < plan.size(); ++n) {
            const int step = plan[n];
            const std::string where = "step " + std::to_string(n) + " (" + std::to_string(step) + ")";
            switch (step) {
            case SettingsOk:
                settingsOk();
                break;
            case SettingsCancel:
                settingsCancel();
                break;
            case WindowsMoved:
                moveWindows();
                // A move or a choice writes no file, so nothing is compared here; its effect shows
                // at the next step that is checked.
                continue;
            case DeviceChosen:
                chooseDevice();
                continue;
            case Left:
                leave();
                // The file is checked before the next start, so what is compared is the work of
                // the exit alone.
                checkFile(where);
                // Only the flow is dropped. The fixture's view and the model's state live on, and
                // the windows keep their places for the next start.
                f.flow.reset();
                start();
                checkValues(where + ", the next start");
                continue;
            }
            checkValues(where);
            checkFile(where);
        }
    }
};

// 16 shards of 20 seeds cover the seeds 1 to 320. Each shard is a test of its own, so shards can
// be run or repeated singly.
constexpr unsigned SeedsPerShard = 20;
constexpr unsigned Shards = 16;

class SettingsFileModelShard : public testing::TestWithParam<unsigned> {};

} // namespace

TEST_P(SettingsFileModelShard, RandomFilesReadChangedAndWrittenAsTheModelSays) {
    // Shard 0 takes the seeds 1 to 20, shard 15 the seeds 301 to 320.
    const unsigned first = GetParam() * SeedsPerShard + 1;
    for (unsigned seed = first; seed < first + SeedsPerShard; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ModelRun run(seed);
        run.go(planOf(seed));
        // Stops at the first seed that fails; the trace above names it, and later seeds would only
        // bury its messages.
        if (testing::Test::HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, SettingsFileModelShard, testing::Range(0u, Shards));

// The model alone: over all seeds the runs reach every step, also one after a restart, and the files
// hold every kind of line the model tells apart.
TEST(SettingsFileModel, TheSeedsReachEveryStepAndLine) {
    // Guards against a generator that no longer produces a case, which would let the other test
    // pass without trying it. The program is not run here.
    std::vector<bool> reached(StepCount, false);
    bool afterRestart = false, noFile = false, doubledKey = false, otherSection = false, twice = false,
         carriageReturns = false, notAscii = false, comment = false;
    for (unsigned seed = 1; seed <= Shards * SeedsPerShard; ++seed) {
        const std::vector<int> plan = planOf(seed);
        for (size_t n = 0; n < plan.size(); ++n) {
            reached[static_cast<size_t>(plan[n])] = true;
            // The plan {Left, DeviceChosen} counts; two exits in a row do not.
            afterRestart = afterRestart || (n > 0 && plan[n - 1] == Left && plan[n] != Left);
        }
        // Repeats the start of ModelRun::go with the same seed, so the text is the one that run
        // writes.
        Generator gen(seed);
        if (!gen.chance(85)) {
            noFile = true;
            continue;
        }
        const std::string text = gen.fileText();
        // Looks for a CR not followed by LF, that is, one that ends a line alone.
        carriageReturns = carriageReturns || std::regex_search(text, std::regex("\r[^\n]"));
        notAscii = notAscii || std::any_of(text.begin(), text.end(), [](char c) { return c & 0x80; });
        size_t generals = 0;
        // Every bracket in the text is looked at, also one inside a value such as "[x]", but only
        // those followed by "general" in any letter case are counted.
        for (size_t at = text.find('['); at != std::string::npos; at = text.find('[', at + 1))
            generals += lowered(stripped(text.substr(at + 1, 9))).rfind("general", 0) == 0 ? 1 : 0;
        twice = twice || generals > 1;
        const ModelFile file = modelOfText(text);
        for (const ModelSection& s : file.sections) {
            otherSection = otherSection || lowered(s.name) == "mine";
            for (const ModelLine& l : s.lines) {
                // For an empty line text[0] is the terminating null character, so no check for
                // length is needed.
                comment = comment || (l.key.empty() && l.text[0] == ';');
                // The model keeps the repeat of a key as a line without a key. Such a line is
                // recognised by the text before its equals sign, which names a key the section
                // does have.
                doubledKey =
                    doubledKey || (l.key.empty() && s.find(stripped(l.text.substr(0, l.text.find('=')))));
            }
        }
    }
    for (int step = 0; step < StepCount; ++step)
        EXPECT_TRUE(reached[static_cast<size_t>(step)]) << step;
    EXPECT_TRUE(afterRestart);
    EXPECT_TRUE(noFile);
    EXPECT_TRUE(doubledKey);
    EXPECT_TRUE(otherSection);
    EXPECT_TRUE(twice);
    EXPECT_TRUE(carriageReturns);
    EXPECT_TRUE(notAscii);
    EXPECT_TRUE(comment);
}
