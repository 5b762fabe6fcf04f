// Functions with overlaid locals, as the built linker links them: which activation records share bytes,
// interrupt handlers, the recursion, indirect-call and root checks, and malformed records and call lists.
#include "LinkRun.h"

#include <gtest/gtest.h>

namespace {

// One object: a code section (number 1) and activation-record sections (numbers 2, 3, ...) of the given
// sizes, and functions defined in order, each naming its record (0: none) and its callees by name.
struct Fn {
    std::string name;
    int record = 0; // index into the record sizes, from 1; 0 for none
    std::vector<std::string> calls = {};
    uint32_t interrupt = 0;
    bool pointerCall = false;
    int16_t rawSection = 0; // names this section number instead, when not 0
};

class Program {
public:
    Program(const std::string& file, std::vector<uint32_t> recordSizes, const std::string& prefix = ".ar")
        : cBuilder(objectFor(file)) {
        cBuilder.section(".code_" + file.substr(0, file.find('.')), STYP_TEXT, 0,
                         words({0x0008, 0x0008, 0x0008}));
        for (size_t k = 0; k < recordSizes.size(); ++k)
            cBuilder.section(prefix + std::to_string(k + 1), STYP_ACTREC, 0,
                             std::vector<uint8_t>(recordSizes[k], 0));
    }

    // Callees must be defined before their callers, or be external (declared with `external`).
    Program& define(const Fn& f) {
        cIndex[f.name] = nextIndex();
        std::vector<uint32_t> callees;
        for (const std::string& callee : f.calls)
            callees.push_back(cIndex.at(callee));
        if (f.pointerCall)
            callees.push_back(0xFFFFFFFFu);
        int16_t section =
            f.rawSection != 0 ? f.rawSection : static_cast<int16_t>(f.record == 0 ? 0 : f.record + 1);
        cBuilder.functionWithRecord(f.name, 0, 1, section, callees, f.interrupt);
        return *this;
    }
    Program& external(const std::string& name) {
        cIndex[name] = cBuilder.symbol(name, 0, 0, C_EXT, FUNCTION_TYPE);
        return *this;
    }
    uint32_t index(const std::string& name) const { return cIndex.at(name); }
    CoffBuilder& builder() { return cBuilder; }

private:
    uint32_t nextIndex() const { return static_cast<uint32_t>(cBuilder.build().cSymTbl.size()); }

    CoffBuilder cBuilder;
    std::map<std::string, uint32_t> cIndex;
};

class LinkCallGraph : public testing::Test {
protected:
    friend class Program;
    ProgramRun link(const std::vector<CoffBuilder*>& objects, const std::string& extra = "") {
        std::vector<CoffBuilder> builders;
        for (const CoffBuilder* object : objects)
            builders.push_back(*object);
        return dir.linkObjects(builders, std::string(CORE14_LKR) + extra);
    }

    ProgramRun linkOne(Program& p, const std::string& extra = "") { return link({&p.builder()}, extra); }

    // Start of each record, as offsets from the first record's block start (0x20).
    std::vector<uint32_t> offsets(const std::vector<std::string>& records) {
        std::unique_ptr<Coff> out = dir.read();
        std::vector<uint32_t> result;
        if (!out)
            return result;
        for (const std::string& record : records)
            result.push_back(out->cScnHdr.at(record).s_paddr - 0x20);
        return result;
    }

    LinkDir dir;
};

} // namespace

TEST_F(LinkCallGraph, RecordsOfFunctionsThatInterfereNeverShareBytes) {
    struct Layout {
        const char* label;
        std::vector<Fn> functions;
        std::vector<uint32_t> offsets; // of .ar1 (8 bytes), .ar2 (6), .ar3 (4)
    };
    const Layout cases[] = {
        {"a calls b calls c", {{"c", 3}, {"b", 2, {"c"}}, {"a", 1, {"b"}}, {"main", 0, {"a"}}}, {0, 8, 14}},
        {"c interferes with b only",
         {{"b", 2}, {"a", 1, {"b"}}, {"c", 3, {"b"}}, {"main", 0, {"a", "c"}}},
         {0, 8, 0}},
        {"c interferes with a only",
         {{"b", 2}, {"c", 3}, {"a", 1, {"b", "c"}}, {"main", 0, {"a"}}},
         {0, 8, 8}},
        {"none interferes", {{"a", 1}, {"b", 2}, {"c", 3}, {"main", 0, {"a", "b", "c"}}}, {0, 0, 0}},
        // Records sharing an offset: only those of interfering functions move a record, to the end of
        // the longest of them.
        {"c interferes with b only, a and b share bytes",
         {{"c", 3}, {"b", 2, {"c"}}, {"a", 1}, {"main", 0, {"a", "b"}}},
         {0, 0, 6}},
        {"c interferes with a and b, which share bytes",
         {{"c", 3}, {"b", 2, {"c"}}, {"a", 1, {"c"}}, {"main", 0, {"a", "b"}}},
         {0, 0, 8}},
        // The handler counts as called by everything main reaches.
        {"a handler and main's callees",
         {{"b", 2}, {"c", 3, {}, 1}, {"a", 1, {"b"}}, {"main", 0, {"a"}}},
         {0, 8, 14}},
        // Functions reached only from two handlers of one kind do not interfere.
        {"two handlers of one kind",
         {{"a", 1}, {"b", 2}, {"h1", 0, {"a"}, 1}, {"h2", 0, {"b"}, 1}, {"main", 3}},
         {0, 0, 8}},
        // What a kind-2 handler reaches interferes with what a kind-1 handler reaches.
        {"handlers of both kinds",
         {{"a", 1}, {"b", 2}, {"h1", 0, {"a"}, 1}, {"h2", 0, {"b"}, 2}, {"main", 3}},
         {0, 8, 14}},
    };
    for (const Layout& c : cases) {
        Program p("p.o", {8, 6, 4});
        for (const Fn& f : c.functions)
            p.define(f);
        ProgramRun run = link({&p.builder()});
        EXPECT_EQ(run.exitCode, 0) << c.label << "\n" << run.output;
        EXPECT_EQ(offsets({".ar1", ".ar2", ".ar3"}), c.offsets) << c.label;
    }
}

TEST_F(LinkCallGraph, ACallToAnotherFileCountsLikeOneInTheFile) {
    Program first("p.o", {8});
    first.external("helper").define({"main", 1, {"helper"}});
    Program second("q.o", {4}, ".arq");
    second.define({"helper", 1});
    ProgramRun run = link({&first.builder(), &second.builder()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(offsets({".ar1", ".arq1"}), (std::vector<uint32_t>{0, 8}));
}

TEST_F(LinkCallGraph, RecordsBeyondEveryBankAndBlocksPerHole) {
    Program big("p.o", {0x100});
    big.define({"main", 1});
    EXPECT_EQ(link({&big.builder()}).output,
              failure("section '.ar1' can not fit the section. Section '.ar1' length=0x00000100"));

    // Two banks: the largest record gets the larger one; the next does not fit beside it and goes on.
    Program two("p.o", {0x30, 0x28});
    two.define({"a", 2}).define({"main", 1, {"a"}});
    ProgramRun run = link({&two.builder()}, "DATABANK NAME=gpr1 START=0xA0 END=0xCF\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    EXPECT_EQ(out->cScnHdr.at(".ar1").s_paddr, 0x20u);
    EXPECT_EQ(out->cScnHdr.at(".ar2").s_paddr, 0xA0u);
}

TEST_F(LinkCallGraph, ChecksOfTheGraph) {
    struct Refusal {
        const char* label;
        std::vector<Fn> functions;
        std::string message;
    };
    const std::string recursion =
        "Recursion not supported for functions with locals of \"overlay\" storage class: ";
    const Refusal cases[] = {
        {"direct recursion", {{"f", 1, {"f"}}, {"main", 0, {"f"}}}, recursion + "f"},
        {"no main", {{"f", 1}}, "unable to resolve symbol 'main'"},
        {"no main before a call through a pointer",
         {{"f", 1, {}, 0, true}},
         "unable to resolve symbol 'main'"},
        {"a call through a pointer anywhere",
         {{"f", 1}, {"g", 0, {}, 0, true}, {"main", 0, {"f"}}},
         "higher order function calls not supported yet in the presence of the overlay storage class"},
        // f is reached by main and by the handler, which counts as called from f: a cycle.
        {"main and a handler reach one function",
         {{"f", 1}, {"h", 0, {"f"}, 1}, {"main", 0, {"f"}}},
         recursion + "f"},
        // A handler that main calls counts as called by itself.
        {"main calls a handler", {{"h", 1, {}, 1}, {"main", 0, {"h"}}}, recursion + "h"},
        // A kind-2 handler counts as called by what a kind-1 handler reaches.
        {"handlers of both kinds reach one function",
         {{"f", 1}, {"h1", 0, {"f"}, 1}, {"h2", 0, {"f"}, 2}, {"main"}},
         recursion + "f"},
    };
    for (const Refusal& c : cases) {
        Program p("p.o", {4});
        for (const Fn& f : c.functions)
            p.define(f);
        ProgramRun run = link({&p.builder()});
        EXPECT_EQ(run.output, failure(c.message)) << c.label;
        EXPECT_EQ(run.exitCode, 1) << c.label;
        EXPECT_FALSE(dir.has("a.out")) << c.label;
    }
}

TEST_F(LinkCallGraph, MutualRecursionThroughAnotherFile) {
    Program first("p.o", {4});
    first.external("g").define({"f", 1, {"g"}}).define({"main", 0, {"f"}});
    Program second("q.o", {});
    second.external("f").define({"g", 0, {"f"}});
    EXPECT_EQ(link({&first.builder(), &second.builder()}).output,
              failure("Recursion not supported for functions with locals of \"overlay\" storage class: f"));
    // Without any record the cycle, the missing root and the pointer call are no errors.
    Program plain("p.o", {});
    plain.external("g").define({"f", 0, {"g"}, 0, true});
    Program other("q.o", {});
    other.external("f").define({"g", 0, {"f"}});
    EXPECT_EQ(link({&plain.builder(), &other.builder()}).exitCode, 0);
}

TEST_F(LinkCallGraph, MalformedRecordsAndCallListsAreLinkErrors) {
    // A record that no function names.
    {
        Program p("p.o", {4, 2});
        p.define({"main", 1});
        EXPECT_EQ(linkOne(p).output,
                  failure("activation-record section '.ar2' in file './p.o' belongs to no function."));
    }
    // Records, but no function with one.
    {
        Program p("p.o", {4});
        p.define({"main", 0});
        EXPECT_EQ(linkOne(p).output,
                  failure("activation-record section '.ar1' in file './p.o' belongs to no function."));
    }
    // A record number that names no section, or a section that is no record.
    {
        Program p("p.o", {4});
        p.define({"main", 8});
        EXPECT_EQ(linkOne(p).output,
                  failure("file './p.o', function 'main' names section number 9 for its activation "
                          "record, which the file does not have."));
        Program q("p.o", {4});
        q.define({"f", 1}).define({"main", 0, {}, 0, false, 1});
        EXPECT_EQ(linkOne(q).output,
                  failure("file './p.o', function 'main' names section '.code_p' for its activation "
                          "record, which is no activation-record section."));
    }
    // Two functions owning one record, in one file or in two.
    {
        Program p("p.o", {4});
        p.define({"f", 1}).define({"main", 1, {"f"}});
        EXPECT_EQ(linkOne(p).output,
                  failure("activation-record section '.ar1' belongs to function 'f' in file './p.o' "
                          "and to function 'main' in file './p.o'."));
    }
    // An overlay record contributed by two files.
    {
        Program p("p.o", {});
        p.builder().section(".arov", STYP_ACTREC | STYP_OVERLAY, 0, std::vector<uint8_t>(4, 0));
        p.define({"main", 1});
        Program q("q.o", {});
        q.builder().section(".arov", STYP_ACTREC | STYP_OVERLAY, 0, std::vector<uint8_t>(2, 0));
        EXPECT_EQ(link({&p.builder(), &q.builder()}).output,
                  failure("overlay activation-record section '.arov' is contributed by file './p.o' and by "
                          "file './q.o'."));
    }
    // A call list entry that points into an auxiliary entry, or at a section reference.
    {
        Program p("p.o", {4});
        p.define({"f", 1});
        p.builder().symbol("main", 0, 1, C_EXT, FUNCTION_TYPE);
        aux_fcn fcn{};
        p.builder().aux(fcn);
        aux_fcn_calls call{};
        call.x_calleendx = 1; // f's aux_fcn entry
        p.builder().aux(call);
        EXPECT_EQ(
            linkOne(p).output,
            failure("file './p.o', function 'main' calls symbol index 1, which is no symbol of the file."));

        Program q("p.o", {4});
        q.external(".code_p").define({"main", 1, {".code_p"}});
        EXPECT_EQ(
            linkOne(q).output,
            failure("file './p.o', function 'main' calls '.code_p', a section reference, not a function."));
    }
    // An absolute record, or one that a SECTION directive names, has no place.
    {
        Program p("p.o", {});
        p.builder().section(".arabs", STYP_ACTREC | STYP_ABS, 0x40, std::vector<uint8_t>(4, 0));
        p.define({"main", 1});
        EXPECT_EQ(linkOne(p).output, failure("unknown section type for section '.arabs'."));
        Program q("p.o", {4});
        q.define({"main", 1});
        EXPECT_EQ(linkOne(q, "SECTION NAME=.ar1 RAM=gpr0\n").output,
                  failure("unknown section type for section '.ar1'."));
    }
}
