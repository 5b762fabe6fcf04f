#include "RegisterFileRows.h"

#include "SharedTexts.h"
#include "SignalCatalog.h"
#include "TextRules.h"
#include "TslFile.h"

#include <ostream>

namespace stimforge {

namespace {

const char* const kDemand = "Demand";
const char* const kPcTrigger = "PC = ";

std::string modeOf(const std::string& format) {
    if (format == "Raw")
        return "binary_mode";
    if (format == "Hex")
        return "hex_mode";
    if (format == "TSL")
        return "formatted_mode";
    return "dec_mode";
}

std::string unlessOptional(const std::string& text) {
    return text == kOptional ? std::string() : text;
}

// A label as it stands, an address in hexadecimal; a workbook may give a value that is neither ("1 2",
// "0x1A"), which is taken as none, as an empty one is.
std::string pcLiteral(const std::string& value, const SignalCatalog& catalog) {
    if (catalog.IsProgramLabel(value))
        return value;
    return std::string("16#").append(isHexDigits(value) ? value : std::string("0")).append("#");
}

// The call's arguments after the file name: mode, register, then the program counter unless the row
// waits for a demand, and the rewind where the page has one.
std::string callArguments(const RegisterFilePageParams& params, const RegisterFileRow& row,
                          const SignalCatalog& catalog) {
    const std::string pc = pcLiteral(row.pcValue, catalog);
    const bool withPc = row.trigger.find(kDemand) == std::string::npos;
    std::string arguments = modeOf(row.format) + ", " + row.reg;
    if (withPc)
        arguments += ", " + pc;
    if (params.hasRewind)
        arguments += std::string(", ") + (row.rewind == "Yes" ? "true" : "false");
    return arguments;
}

} // namespace

void writeRegisterFileSection(std::ostream& out, const RegisterFilePageParams& params,
                              const std::vector<RegisterFileRow>& rows) {
    out << params.section << '\n';
    for (const RegisterFileRow& row : rows) {
        if (row.file == kBrowseForFilename)
            continue;
        out << row.label << '\n' << row.reg << '\n' << row.trigger << '\n' << row.pcValue << '\n';
        out << row.file << '\n' << row.format << '\n';
        if (params.hasRewind)
            out << row.rewind << '\n';
        out << row.comment << '\n' << "--\n";
    }
    out << "&\n";
}

std::vector<size_t> writeRegisterFileTsl(std::ostream& out, int level, const RegisterFilePageParams& params,
                                         const std::vector<RegisterFileRow>& rows,
                                         const SignalCatalog& catalog) {
    const std::string& I = tslIndent(level);
    const std::string& J = tslIndent(level + 1);
    std::vector<size_t> skipped;
    for (size_t i = 0; i < rows.size(); ++i) {
        const RegisterFileRow& row = rows[i];
        if (row.file == kBrowseForFilename)
            continue;
        // A name the device does not know (a workbook's "TMR 0") names no register either.
        if (trimBlanks(row.reg).empty() || !catalog.GetFieldType(row.reg)) {
            skipped.push_back(i);
            continue;
        }
        // A label the simulator cannot read as one name, or one an earlier process has, is left off; the
        // row's call is written all the same.
        std::string label = unlessOptional(row.label);
        if (!catalog.IsAcceptedLabel(label) || !catalog.ClaimProcessLabel(label))
            label.clear();
        const std::string comment = unlessOptional(row.comment);
        const char* call =
            row.trigger.find(kPcTrigger) != std::string::npos ? params.pcCall : params.demandCall;
        out << I << "// " << (comment.empty() ? params.defaultComment : comment) << '\n';
        out << I << (label.empty() ? "" : label + ": ") << "process is\n";
        out << I << "begin\n";
        out << J << call << "(\"" << doubleQuotes(row.file) << "\", " << callArguments(params, row, catalog)
            << ");\n";
        out << J << "wait;\n";
        out << I << "end process" << (label.empty() ? "" : " " + label) << ";\n\n";
    }
    return skipped;
}

} // namespace stimforge
