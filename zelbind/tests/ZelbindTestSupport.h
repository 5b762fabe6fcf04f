#pragma once
// Helpers of the linker's tests: a scratch directory that is also the current one, program ends caught
// as exceptions, and a ParserClient that records every call.
#include "Parser.h"
#include "ReporterCapture.h"
#include "ScratchDir.h"

#include <functional>
#include <string>
#include <vector>

// Records each call as one line of text; refuses the calls named in refusals with the given text.
class RecordingClient : public ParserClient {
public:
    std::vector<std::string> calls;
    std::vector<Memory> regions;
    std::vector<std::pair<std::string, std::string>> refusals;

    bool AddMinHeapSize(uint32_t size, std::string& err) override;
    bool AddMapFile(const std::string& name, std::string& err) override;
    bool AddOutputFile(const std::string& name, std::string& err) override;
    bool AddObjectFile(const std::string& name, std::string& err) override;
    bool AddLibraryFile(const std::string& name, std::string& err) override;
    bool AddCodePage(const Memory& region, std::string& err) override;
    bool AddDataBank(const Memory& region, std::string& err) override;
    bool AddShareBank(const Memory& region, std::string& err) override;
    bool AddAccessBank(const Memory& region, std::string& err) override;
    bool AddSectionDesc(const SectionDesc& section, std::string& err) override;
    bool AddStackDesc(const StackDesc& stack, std::string& err) override;
    bool AddLibPath(const std::string& directory, std::string& err) override;
    bool AddStrip(bool strip, std::string& err) override;

private:
    bool record(const std::string& operation, const std::string& arguments, std::string& err);
    bool recordRegion(const std::string& operation, const Memory& region, std::string& err);
};

// Parser::parse on "zelbind" followed by `arguments`.
CapturedRun parseArguments(Parser& parser, RecordingClient& client,
                           const std::vector<std::string>& arguments);
