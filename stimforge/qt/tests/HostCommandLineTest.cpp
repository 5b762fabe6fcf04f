// The host applications as a user runs them: the command line of `stimforge`, what it refuses with its
// usage before it opens any window or touches the key store, and the registration it does on its own; and
// `stimforge_example`, which prints the TSL file it generates.
#include "CoffBuilder.h"
#include "ProgramRun.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kUsage =
    "usage: stimforge [--device NAME] [--program FILE] [--signals FILE] [--state FOLDER]\n"
    "                 [--component LIBRARY] [WORKBOOK]\n"
    "       stimforge --register [LIBRARY] | --unregister [LIBRARY]\n";

// The key store and state in the scratch folder; no window can be opened, so that a command line taken
// for a run ends at once, without its usage.
std::string isolated(const ScratchDir& dir) {
    return "export XDG_CONFIG_HOME=" + shellQuoted(dir / "config") +
           " QT_QPA_PLATFORM=zel-no-such-platform HOME=" + shellQuoted(dir.path()) + ";";
}

using Arguments = std::vector<std::string>;

struct RefusedCase {
    const char* what;
    std::vector<std::string> arguments; // "LIB" stands for the component's path
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.what;
}

class RefusedCommandLine : public testing::TestWithParam<RefusedCase> {};

// Every value is named once, and a registration is all a command line asks for when it asks for one:
// the host refuses what it would otherwise quietly leave out.
TEST_P(RefusedCommandLine, ShowsTheUsageAndDoesNothing) {
    ScratchDir dir;
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments)
        arguments.push_back(argument == "LIB" ? std::string(STIMFORGE_COMPONENT) : argument);
    ProgramRun run = runProgram(STIMFORGE_HOST, arguments, dir.path(), isolated(dir));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errorText, kUsage);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Host, RefusedCommandLine,
    testing::Values(RefusedCase{"device without its value", {"--device"}},
                    RefusedCase{"empty device", {"--device", ""}},
                    RefusedCase{"empty program", {"--program", ""}},
                    RefusedCase{"empty signal file", {"--signals", ""}},
                    RefusedCase{"empty state folder", {"--state", ""}},
                    RefusedCase{"empty component", {"--component", ""}},
                    RefusedCase{"device twice", {"--device", "QVF381", "--device", "QVF2552X"}},
                    RefusedCase{"program twice", {"--program", "a.out", "--program", "b.out"}},
                    RefusedCase{"signal file twice", {"--signals", "a.signals", "--signals", "b.signals"}},
                    RefusedCase{"state folder twice", {"--state", "s1", "--state", "s2"}},
                    RefusedCase{"component twice", {"--component", "LIB", "--component", "LIB"}},
                    RefusedCase{"two workbooks", {"a.swk", "b.swk"}},
                    RefusedCase{"unknown option", {"--devices", "QVF381"}},
                    RefusedCase{"register and unregister", {"--unregister", "LIB", "--register"}},
                    RefusedCase{"register twice", {"--register", "LIB", "--register", "LIB"}},
                    RefusedCase{"register and an option before", {"--device", "QVF381", "--register"}},
                    RefusedCase{"register and an option after", {"--register", "LIB", "--state", "s"}},
                    RefusedCase{"register then an option", {"--register", "--component", "LIB"}},
                    RefusedCase{"unregister and a workbook", {"--unregister", "LIB", "blink.swk"}},
                    RefusedCase{"a workbook and register", {"blink.swk", "--register"}}),
    [](const testing::TestParamInfo<RefusedCase>& info) {
        std::string name;
        for (char c : std::string(info.param.what))
            name += c == ' ' ? '_' : c;
        return name;
    });

TEST(HostCommandLine, RegistersAndUnregistersTheNamedComponent) {
    ScratchDir dir;
    const std::string store = dir / "config/stimforge/keystore";
    ProgramRun run =
        runProgram(STIMFORGE_HOST, Arguments{"--register", STIMFORGE_COMPONENT}, dir.path(), isolated(dir));
    EXPECT_EQ(run.exitCode, 0) << run.errorText;
    EXPECT_EQ(run.output, "Registered '" + std::string(STIMFORGE_COMPONENT) + "' in '" + store + "'\n");
    EXPECT_NE(readText(store).find("@=\"" + std::string(STIMFORGE_COMPONENT) + "\""), std::string::npos);
    run =
        runProgram(STIMFORGE_HOST, Arguments{"--unregister", STIMFORGE_COMPONENT}, dir.path(), isolated(dir));
    EXPECT_EQ(run.exitCode, 0) << run.errorText;
    EXPECT_EQ(readText(store).find(STIMFORGE_COMPONENT), std::string::npos);
    run = runProgram(STIMFORGE_HOST, Arguments{"--help"}, dir.path(), isolated(dir));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, kUsage);
}

struct ExampleCase {
    const char* what;
    const char* tsl;         // the TSL file's name in the scratch folder
    const char* oldContents; // of a file there before; null for none
    bool written;
};

void PrintTo(const ExampleCase& c, std::ostream* out) {
    *out << c.what;
}

class ExampleRun : public testing::TestWithParam<ExampleCase> {};

// The example prints the TSL file it wrote, and says so and fails when it wrote none: what lay at the
// path before (an older stimulus, the workbook itself) is no stimulus of the workbook.
TEST_P(ExampleRun, PrintsOnlyTheFileItGenerated) {
    const ExampleCase& c = GetParam();
    ScratchDir dir;
    writeText(dir / "blink.swk", readText(STIMFORGE_EXAMPLE_WORKBOOK));
    const std::string workbook = readText(dir / "blink.swk");
    if (c.oldContents)
        writeText(dir / c.tsl, c.oldContents);
    ProgramRun run =
        runProgram(STIMFORGE_EXAMPLE_HOST,
                   Arguments{STIMFORGE_EXAMPLE_SIGNALS, dir / "blink.swk", dir / c.tsl}, dir.path());
    EXPECT_EQ(readText(dir / "blink.swk"), workbook);
    if (c.written) {
        EXPECT_EQ(run.exitCode, 0) << run.errorText;
        const std::string tsl = readText(dir / c.tsl);
        EXPECT_NE(tsl.find("testbench for \"qvf381\" is"), std::string::npos);
        EXPECT_NE(run.output.find(tsl), std::string::npos);
        return;
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errorText, "stimforge_example: no TSL file was written\n");
    EXPECT_EQ(run.output.find("testbench"), std::string::npos);
    if (c.oldContents) {
        EXPECT_EQ(readText(dir / c.tsl), c.oldContents);
        EXPECT_EQ(run.output.find(c.oldContents), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Example, ExampleRun,
    testing::Values(ExampleCase{"new file", "blink.tsl", nullptr, true},
                    ExampleCase{"over an older file", "blink.tsl", "OLD STIMULUS\n", true},
                    ExampleCase{"over the workbook", "blink.swk", nullptr, false},
                    ExampleCase{"name with a line break over an older file", "blink\n.tsl", "OLD STIMULUS\n",
                                false},
                    ExampleCase{"into a missing folder", "none/blink.tsl", nullptr, false}),
    [](const testing::TestParamInfo<ExampleCase>& info) {
        std::string name;
        for (char c : std::string(info.param.what))
            name += c == ' ' ? '_' : c;
        return name;
    });

// Named as the TSL file, an input of the example (the signal file, the program) stays as it was.
TEST(ExampleRun, WritesNoTslFileOverItsInputs) {
    ScratchDir dir;
    writeText(dir / "blink.swk", readText(STIMFORGE_EXAMPLE_WORKBOOK));
    writeText(dir / "qvf381.signals", readText(STIMFORGE_EXAMPLE_SIGNALS));
    CoffBuilder exe("example.out");
    exe.flags(F_EXEC).processor(0x4E01, 14, 8);
    exe.function("main", 0, static_cast<int16_t>(exe.section(".code", STYP_TEXT, 0, words({0x2800}))));
    exe.writeFile(dir / "example.out");
    dir.makeDir("sub");
    const struct {
        std::string tsl;
        const char* replaced;
    } cases[] = {
        {dir / "qvf381.signals", "qvf381.signals"},
        {dir / "sub/../qvf381.signals", "qvf381.signals"},
        {dir / "example.out", "example.out"},
    };
    for (const auto& c : cases) {
        const FileState signals = fileState(dir / "qvf381.signals");
        const FileState program = fileState(dir / "example.out");
        ProgramRun run =
            runProgram(STIMFORGE_EXAMPLE_HOST, Arguments{"qvf381.signals", "blink.swk", c.tsl, "example.out"},
                       dir.path());
        EXPECT_EQ(run.exitCode, 1) << c.tsl;
        EXPECT_EQ(run.errorText,
                  "stimforge_example: the TSL file would replace '" + std::string(c.replaced) + "'\n");
        EXPECT_EQ(fileState(dir / "qvf381.signals"), signals) << c.tsl;
        EXPECT_EQ(fileState(dir / "example.out"), program) << c.tsl;
    }
}

} // namespace
