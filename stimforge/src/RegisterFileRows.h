#pragma once
// The Register Injection and Register Trace pages' rows as values: one file per row as the page reads it
// from its grid once, and the workbook section and the TSL processes written from the rows, without a
// grid. What differs between the two pages is in RegisterFilePageParams.
#include <iosfwd>
#include <string>
#include <vector>

namespace stimforge {

class SignalCatalog;

struct RegisterFilePageParams {
    int pageKind;
    int dialogId;
    int gridId;
    int helpTopic;
    const char* caption;
    const char* section;
    const char* tips;
    int rowMinimum;
    // Catalogue lists: the Register column's, and the two that decide a register's trigger choices
    // (in the first: "Demand"; in the second: "PC = ").
    int registerList;
    int demandList;
    int pcList;
    const char* fileTitle;
    bool hasRewind;
    bool fileMustExist;
    // TSL: the call for a program-counter trigger and for a demand, and the comment of a row without one.
    const char* pcCall;
    const char* demandCall;
    const char* defaultComment;
};

// One row's cells as they stand; `rewind` is empty on the trace page, which has no such column.
struct RegisterFileRow {
    std::string label;
    std::string reg;
    std::string trigger;
    std::string pcValue;
    std::string file;
    std::string rewind;
    std::string format;
    std::string comment;
};

// The section: its name, then for each row whose file was chosen its label, register, trigger, PC value,
// file, format, rewind (injection only) and comment, each row ended by "--", and "&".
void writeRegisterFileSection(std::ostream& out, const RegisterFilePageParams& params,
                              const std::vector<RegisterFileRow>& rows);

// One process per row whose file was chosen, at `level`: a comment, the call that feeds the register from
// its file or writes it to its file, and a wait for good. A row naming no register (a device with none
// to offer) is left out, as the call would lack its register: the indexes of those rows.
std::vector<size_t> writeRegisterFileTsl(std::ostream& out, int level, const RegisterFilePageParams& params,
                                         const std::vector<RegisterFileRow>& rows,
                                         const SignalCatalog& catalog);

} // namespace stimforge
