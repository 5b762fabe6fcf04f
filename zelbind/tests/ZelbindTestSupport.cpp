/*
 * Turns what the parser asks of its client into text that a test can compare, in call order. Each
 * Add method formats its arguments and ends in record, which stores the line and decides between
 * success and a planned refusal; the region methods pass through recordRegion first, which also
 * keeps the Memory itself. parseArguments drives a parser against such a client from a plain list
 * of strings.
 */
#include "ZelbindTestSupport.h"

#include "UtMisc.h"

#include <gtest/gtest.h>

// The line is stored before the refusals are searched, so a refused call still shows in calls. A
// refusal matches on the operation's name alone, whatever the arguments; the first match wins, and
// err is left untouched on success.
bool RecordingClient::record(const std::string& operation, const std::string& arguments, std::string& err) {
    calls.push_back(operation + "(" + arguments + ")");
    for (const auto& [refused, text] : refusals)
        if (refused == operation) {
            err = text;
            return false;
        }
    return true;
}

// The region is kept even if the call is then refused. PROTECTED and FILL appear only when set, so
// a plain region's line ends with its memory type.
bool RecordingClient::recordRegion(const std::string& operation, const Memory& region, std::string& err) {
    regions.push_back(region);
    std::string text = region.getName() + ", " + hexPrint(region.getPhysicalStart(), 4) + ", " +
                       hexPrint(region.getPhysicalEnd(), 4) + (region.type() == rom ? ", rom" : ", ram");
    if (region.isProtected())
        text += ", PROTECTED";
    if (region.hasFill())
        text += ", FILL=" + region.getFill();
    return record(operation, text, err);
}

bool RecordingClient::AddMinHeapSize(uint32_t size, std::string& err) {
    return record("AddMinHeapSize", std::to_string(size), err);
}
bool RecordingClient::AddMapFile(const std::string& name, std::string& err) {
    return record("AddMapFile", name, err);
}
bool RecordingClient::AddOutputFile(const std::string& name, std::string& err) {
    return record("AddOutputFile", name, err);
}
bool RecordingClient::AddObjectFile(const std::string& name, std::string& err) {
    return record("AddObjectFile", name, err);
}
bool RecordingClient::AddLibraryFile(const std::string& name, std::string& err) {
    return record("AddLibraryFile", name, err);
}
bool RecordingClient::AddCodePage(const Memory& region, std::string& err) {
    return recordRegion("AddCodePage", region, err);
}
bool RecordingClient::AddDataBank(const Memory& region, std::string& err) {
    return recordRegion("AddDataBank", region, err);
}
bool RecordingClient::AddShareBank(const Memory& region, std::string& err) {
    return recordRegion("AddShareBank", region, err);
}
bool RecordingClient::AddAccessBank(const Memory& region, std::string& err) {
    return recordRegion("AddAccessBank", region, err);
}
bool RecordingClient::AddSectionDesc(const SectionDesc& section, std::string& err) {
    return record("AddSectionDesc",
                  section.getName() + ", ROM=" + section.getLoadMemory() + ", RAM=" + section.getRunMemory(),
                  err);
}
bool RecordingClient::AddStackDesc(const StackDesc& stack, std::string& err) {
    return record("AddStackDesc", hexPrint(stack.getSize(), 4) + ", RAM=" + stack.getRunMemory(), err);
}
bool RecordingClient::AddLibPath(const std::string& directory, std::string& err) {
    return record("AddLibPath", directory, err);
}
bool RecordingClient::AddStrip(bool strip, std::string& err) {
    return record("AddStrip", strip ? "true" : "false", err);
}

CapturedRun parseArguments(Parser& parser, RecordingClient& client,
                           const std::vector<std::string>& arguments) {
    // The pointers refer to the caller's strings, which outlive the parse because it finishes
    // before this function returns.
    std::vector<const char*> argv{"zelbind"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    // A C argument vector ends in a null pointer that argc does not count: two arguments make four
    // entries and an argc of 3.
    argv.push_back(nullptr);
    return captureRun([&] { parser.parse(static_cast<int>(argv.size()) - 1, argv.data(), client); });
}
