// The Register Injection and Register Trace pages driven as a user drives them: rows made by moving
// below the last one, registers, triggers and program-counter values chosen, files picked in the file
// dialog; then their sections and their TSL as whole texts.
#include "RegisterFilePage.h"
#include "AdvancedPinRegPage.h"
#include "ClockStimulusPage.h"
#include "PageDriving.h"
#include "ProjectPath.h"
#include "SharedTexts.h"
#include "TslTestFiles.h"
#include "WorkbookReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace stimforge;
using namespace stimforge::test;

namespace {

using P = RegisterFilePage;

// Gives the tests both pages and their grids. The pointers are borrowed and are used on after
// resets and loads, so these must keep the same page and grid objects.
struct FilePageFixture : BuilderFixture {
    RegisterFilePage* injection = nullptr;
    RegisterFilePage* trace = nullptr;
    MemoryGrid* in = nullptr;
    MemoryGrid* out = nullptr;

    void SetUp() override {
        // Must come before the page and grid lookups, which ask the built program for its objects.
        build();
        injection = &page<RegisterInjectionPage>();
        trace = &page<RegisterTracePage>();
        in = &gridOf<RegisterInjectionPage>(RegisterInjectionPage::kGridId);
        out = &gridOf<RegisterTracePage>(RegisterTracePage::kGridId);
    }
};

TEST_F(FilePageFixture, BothPagesStartWithTheirColumnsAndNoRow) {
    // The injection grid has a Rewind column that the trace grid lacks. Format and Comments are
    // therefore columns 6 and 7 here but 5 and 6 on the trace page, which is why the tests use
    // bare numbers for them.
    EXPECT_EQ(in->dump(0, 1),
              "Label|Register|Trigger|PC Value|Data Filename|Rewind|Format|Comments\n|||||||\n");
    EXPECT_EQ(out->dump(0, 1), "Label|Register|Trigger|PC Value|Trace Filename|Format|Comments\n||||||\n");
    EXPECT_EQ(in->rows(), 13);
    EXPECT_EQ(out->rows(), 14);
    // The two pages offer different registers: PORTA can be injected but is not offered for
    // tracing.
    EXPECT_EQ(in->columnList(P::kRegister), "TMR0|PORTA|PORTB");
    EXPECT_EQ(out->columnList(P::kRegister), "TMR0|PORTB");
    EXPECT_EQ(in->columnList(P::kTrigger), "Demand|PC = ");
    EXPECT_EQ(in->columnList(P::kFile), "...");
    EXPECT_EQ(in->columnList(5), "No|Yes");
    // An entry is a code, a tab and the text shown for it. The cell, the workbook and the "=Raw"
    // choices of these tests use the code.
    EXPECT_EQ(in->columnList(6), "Hex\tASCII Hex|Raw\tRaw Image|TSL\tTSL format|Dec\tASCII Decimal");
    EXPECT_EQ(out->columnList(5), in->columnList(6));
    EXPECT_EQ(in->columnWidth(P::kFile), 2000);
    EXPECT_EQ(in->columnAlignment(P::kPcValue), kAlignRightCentre);
    EXPECT_FALSE(injection->HasData());
    EXPECT_EQ(injection->caption(), "Register Injection");
    EXPECT_EQ(trace->caption(), "Register Trace");
}

TEST_F(FilePageFixture, AMoveBelowTheLastRowMakesTheNextOneAndTheNextMoveEntersIt) {
    // The move is refused although it has an effect: it makes row 1 with its defaults, and the
    // cursor has to be moved again to enter that row.
    EXPECT_FALSE(in->moveCursor(3, P::kRegister));
    // The new row follows the last data row and not the row aimed at: a move to row 3 of an empty
    // page fills row 1 and leaves row 2 blank.
    EXPECT_EQ(in->dump(1, 2), "(optional)|TMR0|Demand||Browse for Filename|Yes|Hex|(optional)\n|||||||\n");
    EXPECT_EQ(in->rows(), 13);
    EXPECT_EQ(injection->lastDataRow(), 1);
    EXPECT_TRUE(injection->HasData()) << "a row without a file counts";
    // As long as the last row has no file, a move below it makes no further row, so repeated moves
    // cannot pile up unfinished rows.
    EXPECT_FALSE(in->moveCursor(3, P::kRegister)) << "the new row has no file yet";
    EXPECT_TRUE(in->moveCursor(1, P::kRegister));

    // One spare row stays below the last data row: a row at index 13 of a 14-row grid makes 15 rows.
    for (int row = 1; row <= 13; ++row) {
        // A file is picked in each round because the next row can be made only below a row that
        // has one.
        ASSERT_TRUE(edit(*out, row, P::kRegister, "=PORTB")) << row;
        pickFile(*out, row, P::kFile, "/work/project/t" + std::to_string(row) + ".txt");
    }
    // The header, 13 data rows and the spare row: 1 + 13 + 1 = 15. The grid began with 14.
    EXPECT_EQ(out->rows(), 15);
    EXPECT_EQ(out->dump(13, 13), "(optional)|PORTB|PC = ||t13.txt|Hex|(optional)\n");
}

// One edit and the state it must leave in its row. The cases share row 1 and run in order, so each
// starts from what the one before left; moving one changes what the next ones test.
struct EditCase {
    int row;
    int column;
    const char* input; // typed, or "=code" chosen
    bool refused;
    const char* trigger; // the row's Trigger cell afterwards
    const char* pc;      // and its PC Value
    // The number the grid keeps with the row: in these cases 1 while the trigger is "PC = " and 0
    // while it is "Demand".
    int rowData;
};

TEST_F(FilePageFixture, RegistersDecideTheTriggersAndTheTriggerThePcValue) {
    // TMR0 is read on demand only, PORTA only at a program counter, PORTB both ways.
    const EditCase cases[] = {
        {1, P::kPcValue, "1a0", true, "Demand", "", 0},
        {1, P::kRegister, "=PORTA", false, "PC = ", "", 1},
        {1, P::kPcValue, "1a0", false, "PC = ", "1A0", 1},
        {1, P::kPcValue, "fffff", false, "PC = ", "7FF", 1},
        {1, P::kPcValue, "main", false, "PC = ", "main", 1},
        {1, P::kRegister, "=TMR0", false, "Demand", "", 0},
        {1, P::kRegister, "=PORTB", false, "Demand", "", 0},
        {1, P::kTrigger, "=PC = ", false, "PC = ", "", 1},
        {1, P::kPcValue, "2b", false, "PC = ", "02B", 1},
        {1, P::kTrigger, "=Demand", false, "Demand", "", 0},
    };
    // Typed addresses come back as three upper-case hex digits: "2b" as 02B, "1a0" as 1A0, and
    // "fffff" ends at 7FF. A symbol such as main stays as typed. Going to "Demand" empties the
    // value, so a later "PC = " starts blank instead of bringing main back.
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.input);
        // The first case is the refused one: a row that triggers on demand has no program counter
        // to edit, so its cell takes no input.
        EXPECT_EQ(edit(*in, c.row, c.column, c.input), !c.refused);
        EXPECT_EQ(in->text(c.row, P::kTrigger), c.trigger);
        EXPECT_EQ(in->text(c.row, P::kPcValue), c.pc);
        EXPECT_EQ(in->rowData(c.row), c.rowData);
    }
    // The trigger list follows the register.
    for (auto [reg, list] : {std::pair{"=TMR0", "Demand"}, {"=PORTA", "PC = "}, {"=PORTB", "Demand|PC = "}}) {
        ASSERT_TRUE(edit(*in, 1, P::kRegister, reg));
        // The list belongs to the column, not to a row, so the cell is opened first to have it
        // filled for this row's register.
        ASSERT_TRUE(in->openAndClose(1, P::kTrigger));
        EXPECT_EQ(in->columnList(P::kTrigger), list) << reg;
    }
    // The loop ended with PORTB, which allows both triggers. After TMR0 this choice would not be
    // offered.
    ASSERT_TRUE(edit(*in, 1, P::kTrigger, "=PC = "));
    ASSERT_TRUE(in->openAndClose(1, P::kPcValue));
    // The cell offers the program's symbols, yet it also takes typed addresses, as the cases above
    // show.
    EXPECT_EQ(in->lastEditList(), "|main|loop_start|isr|");
    EXPECT_TRUE(injection->modified());

    // The trace page decides with its own lists.
    ASSERT_TRUE(edit(*out, 1, P::kRegister, "=PORTB"));
    // PORTB brings "PC = " here, while on the injection page it left the trigger at "Demand".
    EXPECT_EQ(out->text(1, P::kTrigger), "PC = ");
    ASSERT_TRUE(edit(*out, 1, P::kRegister, "=TMR0"));
    EXPECT_EQ(out->text(1, P::kTrigger), "Demand");
}

TEST_F(FilePageFixture, LabelsAreCutFirstThenMustBeUniqueOnEveryPage) {
    MemoryGrid& clock = gridOf<ClockStimulusPage>(ClockStimulusPage::kGridId);
    // Plants a label on another page, so that "clk" below collides across pages and not within the
    // grid.
    ASSERT_TRUE(edit(clock, 1, ClockStimulusPage::kPin, "RA0"));
    ASSERT_TRUE(edit(clock, 1, ClockStimulusPage::kLabel, "clk"));
    // Row 1 needs its file before row 2, which holds the colliding "dup", can be made.
    ASSERT_TRUE(enter(*in, 1, P::kRegister));
    pickFile(*in, 1, P::kFile, "/work/project/data.txt");
    ASSERT_TRUE(edit(*in, 2, P::kLabel, "dup"));
    // The text typed, what the cell holds afterwards, and the messages shown, in their order. An
    // empty list means that the label was cut or kept in silence.
    const struct {
        const char* typed;
        const char* kept;
        std::vector<std::string> messages;
    } cases[] = {
        {"inj1", "inj1", {}},
        {"a-b", "a", {}},
        {"-x",
         "",
         {"A label can use only letters, digits, and underline characters.",
          "A label must start with an alphabetic character."}},
        {"end", "", {"A label may not be a TSL reserved word."}},
        {"clk", "", {kLabelInUse}},
        {"COND1", "", {kLabelInUse}}, // a condition of the Advanced page
        {"dup", "", {kLabelInUse}},   // a row below this one
        {"dup-2", "", {kLabelInUse}}, // cut to "dup" first
        {"Label", "Label", {}},
    };
    for (const auto& c : cases) {
        messages.clear();
        // The edit itself succeeds even for a bad label: the cell is emptied and a message is
        // shown, so the cursor is not held in the cell. "a-b" is cut at the dash to "a" without a
        // word, "-x" leaves nothing and gives two messages. "Label" is kept, so the header row's
        // own text does not count as a label in use.
        ASSERT_TRUE(edit(*in, 1, P::kLabel, c.typed));
        EXPECT_EQ(in->text(1, P::kLabel), c.kept) << c.typed;
        EXPECT_EQ(messages.texts(), c.messages) << c.typed;
    }
    // Leaving an emptied label or comment shows the placeholder again; editing one starts empty.
    ASSERT_TRUE(edit(*in, 1, P::kLabel, ""));
    // Moving to another column is what leaves the label cell; the placeholder comes back then and
    // not while the cell is being edited.
    ASSERT_TRUE(enter(*in, 1, P::kRegister));
    EXPECT_EQ(in->text(1, P::kLabel), kOptional);
    // Opening the comment takes the placeholder away, so a user does not have to delete it before
    // typing.
    ASSERT_TRUE(in->openAndClose(1, 7));
    EXPECT_EQ(in->text(1, 7), "");
    ASSERT_TRUE(enter(*in, 1, P::kRegister));
    EXPECT_EQ(in->text(1, 7), kOptional);
    // The trace page's label is tested against the other pages too.
    ASSERT_TRUE(edit(*in, 1, P::kLabel, "inj1"));
    messages.clear();
    // Row 1 of the injection page already has "inj1", and the later page loses: its own cell is
    // emptied.
    ASSERT_TRUE(edit(*out, 1, P::kLabel, "inj1"));
    EXPECT_EQ(out->text(1, P::kLabel), "");
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{kLabelInUse}));
}

TEST_F(FilePageFixture, FilesInsideTheProjectAreKeptRelativeToIt) {
    // Makes the one row that all picks below overwrite.
    ASSERT_TRUE(enter(*in, 1, P::kRegister));
    const struct {
        const char* chosen;
        const char* stored;
    } cases[] = {
        {"/work/project/data.txt", "data.txt"},
        {"/work/project/sub/in.txt", "sub/in.txt"},
        {"/work/project2/x.txt", "/work/project2/x.txt"}, // no folder boundary
        // Kept in full where the rest would read as the placeholder of a row without a file, which is
        // neither saved nor generated.
        {"/work/project/Browse for Filename", "/work/project/Browse for Filename"},
        {"/elsewhere/y.txt", "/elsewhere/y.txt"},
    };
    // "/work/project2/x.txt" begins with the same characters as the project folder but lies
    // outside it, so comparing text alone would wrongly cut it to "2/x.txt".
    for (const auto& c : cases) {
        pickFile(*in, 1, P::kFile, c.chosen);
        EXPECT_EQ(in->text(1, P::kFile), c.stored) << c.chosen;
        std::ostringstream section;
        injection->SaveSection(section);
        // The line feeds on both sides make the stored name a whole line of the section; without
        // them "data.txt" would also be found at the end of a full path.
        EXPECT_NE(section.str().find(std::string("\n") + c.stored + "\n"), std::string::npos) << c.chosen;
    }
    // The request of the fifth pick. Its proposed name comes from the cell as it was before that
    // pick, so it shows the fourth case's file and not y.txt.
    const FileDialogRequest& request = files.requests().back();
    EXPECT_EQ(request.kind, FileDialogRequest::Kind::Open);
    ASSERT_EQ(request.filters.size(), 2u);
    EXPECT_EQ(request.filters[0].description, "Text Files (*.txt)");
    EXPECT_EQ(request.filters[0].pattern, "*.txt");
    EXPECT_EQ(request.filters[1].description, "All Files (*.*)");
    EXPECT_EQ(request.defaultExtension, "txt");
    EXPECT_EQ(request.startDirectory, "/work/project");
    EXPECT_TRUE(request.fileMustExist);
    EXPECT_TRUE(request.hideReadOnly);
    EXPECT_EQ(request.proposedName, "/work/project/Browse for Filename");
    EXPECT_EQ(files.requests()[0].proposedName, "") << "the placeholder proposes no name";
    // The third pick opened while the cell held "sub/in.txt" from the second, and the dialog needs
    // the full path.
    EXPECT_EQ(files.requests()[2].proposedName, "/work/project/sub/in.txt") << "a stored name is resolved";

    // A name a TSL string could not hold is refused; Cancel changes nothing.
    messages.clear();
    // The dialog's answer passes the same check as typed text; a refused name leaves the cell with
    // its former file.
    pickFile(*in, 1, P::kFile, "/work/project/a\"b.txt");
    EXPECT_EQ(in->text(1, P::kFile), "/elsewhere/y.txt");
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{kUnsafeFileName}));
    // An answer without a value stands for Cancel. The button is pressed directly, since there is
    // no file to pick.
    files.answer(std::nullopt);
    ASSERT_TRUE(in->pressButton(1, P::kFile));
    EXPECT_EQ(in->text(1, P::kFile), "/elsewhere/y.txt");

    // Typed names are held to the same rules; an emptied cell shows its placeholder.
    messages.clear();
    // As with labels the edit ends normally, but here the old name comes back instead of an empty
    // cell, so a typing slip does not lose the file.
    ASSERT_TRUE(edit(*in, 1, P::kFile, "x\"y"));
    EXPECT_EQ(in->text(1, P::kFile), "/elsewhere/y.txt");
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{kUnsafeFileName}));
    ASSERT_TRUE(edit(*in, 1, P::kFile, ""));
    EXPECT_EQ(in->text(1, P::kFile), kBrowseForFilename);

    // The trace page also takes files that do not exist yet; an older stored form still resolves.
    ASSERT_TRUE(enter(*out, 1, P::kRegister));
    pickFile(*out, 1, P::kFile, "/work/project/trace.txt");
    EXPECT_FALSE(files.requests().back().fileMustExist);
    // Written straight into the cell, past the edit checks, to get a stored form with a leading
    // backslash and backslashes between folders.
    out->setText(1, P::kFile, "\\sub\\old.txt");
    pickFile(*out, 1, P::kFile, "/work/project/new.txt");
    // The leading backslash is dropped and the others become slashes before the project folder is
    // put in front.
    EXPECT_EQ(files.requests().back().proposedName, "/work/project/sub/old.txt");
}

TEST_F(FilePageFixture, DeleteRowKeepsTheOnlyDataRowAndTheHeader) {
    ASSERT_TRUE(enter(*in, 1, P::kRegister));
    EXPECT_FALSE(injection->DeleteRow()) << "the only data row";
    // Row 0 is the header; with the cursor there nothing may be deleted, whatever the number of
    // data rows.
    in->selectCell(0, 0);
    EXPECT_FALSE(injection->DeleteRow());
    // Row 1 exists already and is filled in; rows 2 and 3 are made on the way, each after the row
    // above has its file.
    for (int row = 1; row <= 3; ++row) {
        ASSERT_TRUE(edit(*in, row, P::kLabel, "r" + std::to_string(row)));
        pickFile(*in, row, P::kFile, "/work/project/f.txt");
    }
    // DeleteRow takes the row under the cursor, and the rows below move up: with row 2 gone, "r3"
    // stands in row 2.
    ASSERT_TRUE(enter(*in, 2, P::kRegister));
    EXPECT_TRUE(injection->DeleteRow());
    EXPECT_EQ(injection->lastDataRow(), 2);
    EXPECT_EQ(in->text(2, P::kLabel), "r3");
    // The grid keeps its height: the deleted row is made up for by a blank one at the end.
    EXPECT_EQ(in->rows(), 13);
    // Deleting row 1 leaves "r3" as the only data row, so the second call is refused and changes
    // nothing.
    ASSERT_TRUE(enter(*in, 1, P::kRegister));
    EXPECT_TRUE(injection->DeleteRow());
    EXPECT_FALSE(injection->DeleteRow());
    EXPECT_EQ(in->text(1, P::kLabel), "r3");
}

TEST_F(FilePageFixture, GeneratedInjectionsAndTraces) {
    editCells(*in, 1, {{P::kLabel, "inj1"}, {P::kRegister, "=TMR0"}, {7, "reads"}});
    pickFile(*in, 1, P::kFile, "/work/project/data.txt");
    // The order of the cells matters: the register decides which triggers are offered, and a
    // program-counter value is refused until the trigger is "PC = ".
    editCells(
        *in, 2,
        {{P::kRegister, "=PORTB"}, {P::kTrigger, "=PC = "}, {P::kPcValue, "main"}, {5, "=No"}, {6, "=Raw"}});
    pickFile(*in, 2, P::kFile, "/work/project/sub/in.txt");
    // No trigger is chosen here because PORTA brings "PC = " by itself, which opens the next cell
    // for 1a0.
    editCells(*in, 3, {{P::kLabel, "inj3"}, {P::kRegister, "=PORTA"}, {P::kPcValue, "1a0"}, {6, "=Dec"}});
    pickFile(*in, 3, P::kFile, "/work/project2/x.txt");
    // This row has a register and a trigger but still shows the file placeholder, so neither the
    // testbench nor the workbook may contain it.
    ASSERT_TRUE(enter(*in, 4, P::kRegister)); // a row whose file was never chosen
    editCells(*out, 1, {{P::kRegister, "=TMR0"}, {5, "=Raw"}, {6, "reads"}});
    pickFile(*out, 1, P::kFile, "/work/project/trace.txt");
    // PORTB gives this trace a program-counter trigger whose value stays blank; the call then
    // carries address 16#0#.
    editCells(*out, 2, {{P::kLabel, "tr2"}, {P::kRegister, "=PORTB"}, {5, "=TSL"}});
    pickFile(*out, 2, P::kFile, "/work/project/out.txt");

    // The symbol main is the one program name among the program-counter values; 1A0 is written as
    // the address 16#1A0#. The line above a process is the row's comment or, where that is the
    // placeholder, the page's caption. Rows on demand give accessin and accessout, rows with a
    // program counter triggerin and triggerout, and the last argument of an injection is Rewind as
    // true or false.
    EXPECT_EQ(tslText(),
              tslFile({"main"}, {
                                    "    // reads",
                                    "    inj1: process is",
                                    "    begin",
                                    "        accessin(\"data.txt\", hex_mode, TMR0, true);",
                                    "        wait;",
                                    "    end process inj1;",
                                    "",
                                    "    // Register Injection",
                                    "    process is",
                                    "    begin",
                                    "        triggerin(\"sub/in.txt\", binary_mode, PORTB, main, false);",
                                    "        wait;",
                                    "    end process;",
                                    "",
                                    "    // Register Injection",
                                    "    inj3: process is",
                                    "    begin",
                                    "        triggerin(\"/work/project2/x.txt\", dec_mode, PORTA, "
                                    "16#1A0#, true);",
                                    "        wait;",
                                    "    end process inj3;",
                                    "",
                                    "    // reads",
                                    "    process is",
                                    "    begin",
                                    "        accessout(\"trace.txt\", binary_mode, TMR0);",
                                    "        wait;",
                                    "    end process;",
                                    "",
                                    "    // Register Trace",
                                    "    tr2: process is",
                                    "    begin",
                                    "        triggerout(\"out.txt\", formatted_mode, PORTB, 16#0#);",
                                    "        wait;",
                                    "    end process tr2;",
                                    "",
                                }));

    // The row without a file is not saved either; the columns go in the section's order.
    const std::string workbook = workbookText();
    // The workbook puts Format before Rewind, the reverse of the grid. A row without a program
    // counter still writes an empty line for it, since a line's place in the row tells its field.
    // "--" closes a row and "&" the section, and placeholders of labels and comments are written
    // out as they stand.
    EXPECT_NE(workbook.find(lines({
                  "## STIMULUSFILE",
                  "inj1",
                  "TMR0",
                  "Demand",
                  "",
                  "data.txt",
                  "Hex",
                  "Yes",
                  "reads",
                  "--",
                  "(optional)",
                  "PORTB",
                  "PC = ",
                  "main",
                  "sub/in.txt",
                  "Raw",
                  "No",
                  "(optional)",
                  "--",
                  "inj3",
                  "PORTA",
                  "PC = ",
                  "1A0",
                  "/work/project2/x.txt",
                  "Dec",
                  "Yes",
                  "(optional)",
                  "--",
                  "&",
                  "## RESPONSEFILE",
                  "(optional)",
                  "TMR0",
                  "Demand",
                  "",
                  "trace.txt",
                  "Raw",
                  "reads",
                  "--",
                  "tr2",
                  "PORTB",
                  "PC = ",
                  "",
                  "out.txt",
                  "TSL",
                  "(optional)",
                  "--",
                  "&",
              })),
              std::string::npos)
        << workbook;
    // Writing the workbook above has cleared the page's modified mark.
    EXPECT_FALSE(injection->modified());

    // Every program-counter value is held to the device after a host event, "Demand" rows' too.
    host->symbols = {};
    // The catalog has to take over the emptied symbol list before the page refreshes from it; the
    // other way round the page would still see main.
    core->catalog().RefreshProgramSymbols();
    injection->RefreshSignals();
    EXPECT_EQ(in->dump(1, 2).find("|main|"), std::string::npos);
    // Row 1 is on demand and had no value, row 2 held the vanished symbol main; both end at 000.
    EXPECT_EQ(in->text(1, P::kPcValue), "000");
    EXPECT_EQ(in->text(2, P::kPcValue), "000");
}

TEST_F(FilePageFixture, SectionsOfEveryFormatLoad) {
    // The older format has no line for a program counter or a comment: a row is label, register,
    // file, format, rewind and trigger, and the address is part of the trigger text. Trace rows
    // lack the rewind line, which makes five.
    const std::string old = workbookHeader("v1.10.00") + lines({
                                                             "## CONFIG",
                                                             "&",
                                                             "## STIMULUSFILE",
                                                             "old1",
                                                             "TMR0",
                                                             "in.txt",
                                                             "Dec",
                                                             "No",
                                                             "Demand",
                                                             "--",
                                                             "(optional)",
                                                             "PORTA",
                                                             "in2.txt",
                                                             "Hex",
                                                             "Yes",
                                                             "when PC == 1A0",
                                                             "--",
                                                             "&",
                                                             // a row ended by the section's "&"
                                                             "## RESPONSEFILE",
                                                             "(optional)",
                                                             "TMR0",
                                                             "out.txt",
                                                             "Raw",
                                                             "Demand",
                                                             "&",
                                                         });
    ASSERT_TRUE(loadText(old));
    // "when PC == 1A0" is taken apart into the trigger "PC = " and the value 1A0. The comment
    // these rows never had loads as empty and not as the placeholder.
    EXPECT_EQ(in->dump(1, 3),
              "old1|TMR0|Demand||in.txt|No|Dec|\n(optional)|PORTA|PC = |1A0|in2.txt|Yes|Hex|\n"
              "|||||||\n");
    EXPECT_EQ(in->rowData(2), 1);
    EXPECT_EQ(injection->lastDataRow(), 2);
    // The "&" closes the trace row as well as its section, so a missing "--" does not cost the
    // last row.
    EXPECT_EQ(out->dump(1, 1), "(optional)|TMR0|Demand||out.txt|Raw|\n");

    // Rows without "--" between them, a trigger that is neither kind, and a file ending inside a row.
    const std::string current = workbookHeader() + lines({
                                                       "## STIMULUSFILE",
                                                       "a1",
                                                       "TMR0",
                                                       "Other",
                                                       "5",
                                                       "f1.txt",
                                                       "Hex",
                                                       "Yes",
                                                       "c1",
                                                       "a2",
                                                       "PORTB",
                                                       "Demand",
                                                       "",
                                                       "f2.txt",
                                                       "Raw",
                                                       "No",
                                                       "c2",
                                                       "--",
                                                       "&",
                                                       "## RESPONSEFILE",
                                                       "t1",
                                                       "TMR0",
                                                       "Demand",
                                                   });
    // Without "--" after c1, the row has to end by its count of eight lines, or a2 would be taken
    // for part of the first row.
    ASSERT_TRUE(loadText(current));
    // Loaded text is kept as it was read: the unknown trigger stays, and 5 is not widened to 005
    // as a typed value would be.
    EXPECT_EQ(in->dump(1, 2), "a1|TMR0|Other|5|f1.txt|Yes|Hex|c1\na2|PORTB|Demand||f2.txt|No|Raw|c2\n");
    EXPECT_EQ(in->rowData(1), 1);
    // The trace row lost its file name with the end of the file: it has no file chosen, and is not saved.
    EXPECT_EQ(out->dump(1, 1), "t1|TMR0|Demand||Browse for Filename||\n");
    // The row counts as a data row on the page although it is not saved, just like a new row whose
    // file was never chosen.
    EXPECT_EQ(trace->lastDataRow(), 1);
    const std::string saved = workbookText();
    EXPECT_NE(saved.find("## RESPONSEFILE\n&\n"), std::string::npos);
    // Loading what was saved and saving it again must give the same text, so nothing is lost or
    // reshaped on the way.
    ASSERT_TRUE(loadText(saved));
    EXPECT_EQ(workbookText(), saved);
    // The unknown trigger gives the demand call, but with the address as an extra argument before
    // the rewind flag. ReadableTsl accepts that form for this reason.
    EXPECT_NE(tslText().find("        accessin(\"f1.txt\", hex_mode, TMR0, 16#5#, true);\n"),
              std::string::npos);

    // A section of a newer format is not read, and the page is left as it was.
    WorkbookReader newer("## STIMULUSFILE\nz\nTMR0\nDemand\n\nz.txt\nHex\nYes\n\n--\n&\n");
    // The reader holds a complete row with label z; had the section been read, z would have
    // replaced a1.
    injection->LoadSection(newer, "v1.30.00");
    EXPECT_EQ(in->text(1, P::kLabel), "a1");
}

// The processes of both pages written from rows alone: each trigger (a demand, a program counter as a
// symbol, an address or none, a trigger text of neither kind), each format, the placeholders "(optional)"
// and "Browse for Filename", and a file name with a double quote.
TEST_F(RowsFixture, RegisterFileTslFromRows) {
    // The fields stand in the grid's order, with Rewind before Format. No page checks these rows,
    // so they can pair PORTA with "Demand", which the injection page would not allow.
    const std::vector<RegisterFileRow> injections = {
        {"inj1", "TMR0", "PC = ", "1A0", "data.txt", "No", "Hex", "(optional)"},
        {"(optional)", "PORTA", "Demand", "", "say \"x\".txt", "Yes", "Raw", "reads"},
        {"", "TMR0", "PC = ", "main", kBrowseForFilename, "Yes", "Hex", ""},
        {"", "PORTB", "Other", "", "f.txt", "No", "TSL", ""},
    };
    std::ostringstream in;
    writeRegisterFileTsl(in, 1, RegisterInjectionPage::kParams, injections, catalog());
    // Three processes come from four rows, because the third still has the file placeholder. An
    // empty label and "(optional)" both give a process without a name. The quotes in the file name
    // are doubled to stay inside the TSL string, and the unknown trigger without a value gets
    // address 16#0#.
    EXPECT_EQ(in.str(), lines({
                            "    // Register Injection",
                            "    inj1: process is",
                            "    begin",
                            "        triggerin(\"data.txt\", hex_mode, TMR0, 16#1A0#, false);",
                            "        wait;",
                            "    end process inj1;",
                            "",
                            "    // reads",
                            "    process is",
                            "    begin",
                            "        accessin(\"say \"\"x\"\".txt\", binary_mode, PORTA, true);",
                            "        wait;",
                            "    end process;",
                            "",
                            "    // Register Injection",
                            "    process is",
                            "    begin",
                            "        accessin(\"f.txt\", formatted_mode, PORTB, 16#0#, false);",
                            "        wait;",
                            "    end process;",
                            "",
                        }));

    // Rewind is left empty because the trace calls have no such argument. The function is the same
    // as above; the page's parameters choose the calls and the caption.
    const std::vector<RegisterFileRow> traces = {
        {"tr1", "TMR0", "PC = ", "main", "out.txt", "", "Dec", ""},
        {"", "PORTB", "Demand", "", "t.txt", "", "Raw", "(optional)"},
    };
    std::ostringstream out;
    writeRegisterFileTsl(out, 1, RegisterTracePage::kParams, traces, catalog());
    EXPECT_EQ(out.str(), lines({
                             "    // Register Trace",
                             "    tr1: process is",
                             "    begin",
                             "        triggerout(\"out.txt\", dec_mode, TMR0, main);",
                             "        wait;",
                             "    end process tr1;",
                             "",
                             "    // Register Trace",
                             "    process is",
                             "    begin",
                             "        accessout(\"t.txt\", binary_mode, PORTB);",
                             "        wait;",
                             "    end process;",
                             "",
                         }));
}

TEST(ProjectPath, RelativeOnlyAtAFolderBoundary) {
    // A path is cut only where the project folder ends at a separator, with or without one at the
    // end of the folder's own name. Letter case counts, the folder itself is not cut to an empty
    // name, and an empty project leaves the path whole.
    const struct {
        const char* path;
        const char* project;
        const char* stored;
    } cases[] = {
        {"/p/proj/x.txt", "/p/proj", "x.txt"},
        {"/p/proj/sub/x.txt", "/p/proj/", "sub/x.txt"},
        {"/p/proj2/x.txt", "/p/proj", "/p/proj2/x.txt"},
        {"/p/Proj/x.txt", "/p/proj", "/p/Proj/x.txt"},
        {"/p/proj", "/p/proj", "/p/proj"},
        {"C:\\proj\\x.txt", "C:\\proj", "x.txt"},
        {"/p/proj/x.txt", "", "/p/proj/x.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathRelativeToProject(c.path, c.project), c.stored) << c.path << " in " << c.project;

    // The way back: a single leading backslash still means a name inside the project, while a
    // slash, a drive or two backslashes mark a full path, which is returned unchanged. Backslashes
    // become slashes in relative names alone.
    const struct {
        const char* stored;
        const char* project;
        const char* path;
    } resolved[] = {
        {"x.txt", "/p/proj", "/p/proj/x.txt"},
        {"\\x.txt", "/p/proj", "/p/proj/x.txt"},
        {"sub\\x.txt", "/p/proj/", "/p/proj/sub/x.txt"},
        {"/abs/x.txt", "/p/proj", "/abs/x.txt"},
        {"C:\\x.txt", "/p/proj", "C:\\x.txt"},
        {"\\\\server\\x.txt", "/p/proj", "\\\\server\\x.txt"},
        {"x.txt", "", "x.txt"},
    };
    for (const auto& c : resolved)
        EXPECT_EQ(resolveProjectPath(c.stored, c.project), c.path) << c.stored << " in " << c.project;
}

} // namespace
namespace {

// A device that offers no register to inject or trace makes rows without one; so does a register cell
// emptied by hand. No call is generated without its register, and the user is told which rows were
// left out.
TEST_F(FilePageFixture, ARowNamingNoRegisterIsLeftOutWithAWarning) {
    // The same steps run on both pages; each entry has the grid, the start of the call to look for
    // and the warning expected for it.
    const struct {
        MemoryGrid* grid;
        const char* call;
        const char* warning;
    } pages[] = {
        {in, "accessin(", "The Register Injection rows 1, 3 are not generated: no register is named."},
        {out, "accessout(", "The Register Trace rows 1, 3 are not generated: no register is named."},
    };
    // Empties two of the catalog's name lists; new rows on both pages then get no register, as the
    // check after the row loop shows.
    for (int list : {2, 5})
        stim->setNames(SignalCatalog::kListIdTypes[list], std::vector<std::string>{});
    // The catalog takes the emptied lists first and the pages start afresh after it, so the rows
    // made below get their defaults from the new lists.
    core->catalog().RefreshStimNames();
    core->resetPages();
    for (const auto& p : pages) {
        for (int row = 1; row <= 3; ++row) {
            // A row can still be made and given a file without a register; it is left out later,
            // when the text is generated.
            ASSERT_TRUE(enter(*p.grid, row, P::kRegister)) << row;
            pickFile(*p.grid, row, P::kFile, "/work/project/data" + std::to_string(row) + ".txt");
        }
        EXPECT_EQ(p.grid->text(1, P::kRegister), "");
        // A name typed by hand is taken although the list is empty, which gives each page one good
        // row between two bad ones.
        ASSERT_TRUE(edit(*p.grid, 2, P::kRegister, "TMR0"));
        // Blanks alone count as no register, just as the untouched cell of row 1 does.
        ASSERT_TRUE(edit(*p.grid, 3, P::kRegister, "  "));
    }
    // Drops whatever the steps above showed, so that the messages compared below come from
    // generating alone.
    messages.clear();
    const std::string tsl = tslText();
    for (const auto& p : pages) {
        // The good row must survive its neighbours: leaving out rows 1 and 3 may not stop the page
        // or drop row 2.
        EXPECT_NE(tsl.find(std::string(p.call) + "\"data2.txt\", hex_mode, TMR0"), std::string::npos) << tsl;
        EXPECT_EQ(tsl.find(std::string(p.call) + "\"data1.txt\""), std::string::npos) << tsl;
        EXPECT_EQ(tsl.find(std::string(p.call) + "\"data3.txt\""), std::string::npos) << tsl;
    }
    EXPECT_EQ(tsl.find("hex_mode, ,"), std::string::npos) << tsl;
    // One message for each page, the injection page first, with its row numbers gathered in one
    // text instead of a message per row.
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{pages[0].warning, pages[1].warning}));
    for (const ShownMessage& m : messages.shown())
        EXPECT_EQ(m.icon, MessageIcon::Warning);
}

} // namespace
namespace {

// The cursor stays on its cell when the page loses rows under it (a reset, a workbook with fewer rows,
// the last row deleted): typing there, without a move, must not make a row the page never gave its
// defaults, which would also turn the empty rows above it into saved rows of empty lines.
TEST_F(FilePageFixture, TheCellLeftUnderTheCursorBelowTheRowsTakesNoEdit) {
    // Three ways to lose the rows under the cursor. The function gets the fixture as an argument
    // because a lambda in this table captures nothing.
    const struct {
        const char* name;
        int cursorRow; // where the cursor stands afterwards, below the rows the page keeps
        std::function<void(FilePageFixture&)> shrink;
    } cases[] = {
        {"reset", 4, [](FilePageFixture& f) { f.injection->ResetPage(); }},
        {"load", 4,
         [](FilePageFixture& f) {
             // A failed ASSERT leaves just this lambda and not the test; the checks after the call
             // to shrink still run.
             ASSERT_TRUE(
                 f.loadText(workbookHeader() + lines({"## STIMULUSFILE", "(optional)", "TMR0", "Demand", "",
                                                      "one.txt", "Hex", "Yes", "(optional)", "--", "&"})));
         }},
        {"delete", 4, [](FilePageFixture& f) { EXPECT_TRUE(f.injection->DeleteRow()); }},
    };
    for (const auto& c : cases)
        for (int column : {P::kLabel, P::kRegister, P::kFile}) {
            // Names the case and the column in a failure, since nine combinations run through the
            // same lines.
            SCOPED_TRACE(std::string(c.name) + " in column " + std::to_string(column));
            // Each round starts from an empty page, or rows and a cursor left by the round before
            // would change the count.
            injection->ResetPage();
            for (int row = 1; row <= 4; ++row) {
                ASSERT_TRUE(enter(*in, row, P::kRegister));
                pickFile(*in, row, P::kFile, "/work/project/f" + std::to_string(row) + ".txt");
            }
            // Row 4 is the last data row at this point, so any of the three ways leaves the cursor
            // below the rows that remain.
            ASSERT_TRUE(enter(*in, c.cursorRow, column));
            c.shrink(*this);
            ASSERT_EQ(in->cursorRow(), c.cursorRow);
            // After the load the last data row is 1, after the deletion it is 3. The load is the
            // harder case: a row made at 4 would turn the blank rows 2 and 3 into data rows.
            const int last = injection->lastDataRow();
            ASSERT_LT(last, c.cursorRow);
            std::ostringstream before;
            injection->SaveSection(before);
            // The register is chosen from a list and the other two columns are typed, so both ways
            // of entering a value are tried; either must be refused.
            EXPECT_FALSE(column == P::kRegister ? in->chooseCode(c.cursorRow, column, "PORTB")
                                                : in->type(c.cursorRow, column, "typed.txt"));
            EXPECT_EQ(in->dump(c.cursorRow, c.cursorRow), "|||||||\n");
            // The used rows include the header, hence last + 1; a higher number would mean that
            // the refused edit had still made a row.
            EXPECT_EQ(injection->UsedRowCount(), last + 1);
            std::ostringstream after;
            injection->SaveSection(after);
            // The saved section is the final proof: it must not have gained a row or empty lines
            // from the refused edit.
            EXPECT_EQ(after.str(), before.str());
        }
}

} // namespace
