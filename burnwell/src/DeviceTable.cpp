/*
 * Turns the sections of the device table file into the sorted device list and the parameters that
 * the operations run on. A name from the list goes to choose, which reads its values, checks them
 * and alone marks the device as known.
 */
#include "DeviceTable.h"

#include "AsciiText.h"
#include "ImageBuffer.h"
#include "UserSink.h"

#include <algorithm>

// Both kinds of slash count as an ending: "cfg" and "cfg/" each give "cfg/KmcDefs.ini". An empty
// folder gives the bare file name, relative to the working directory.
std::string DeviceTable::pathIn(const std::string& folder) {
    if (folder.empty())
        return FileName;
    char last = folder.back();
    return folder + (last == '/' || last == '\\' ? "" : "/") + FileName;
}

bool DeviceTable::load(const std::string& path, std::string& error) {
    return cFile.load(path, error);
}

std::vector<std::string> DeviceTable::deviceNames() const {
    std::vector<std::string> names = cFile.sections();
    // Stable, so names that differ only in case keep the file's order and a stored index finds the
    // same entry again.
    std::stable_sort(names.begin(), names.end(), lessIgnoringCase);
    return names;
}

std::optional<std::string> DeviceTable::nameAt(const std::vector<std::string>& names, int64_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= names.size())
        return std::nullopt;
    return names[static_cast<size_t>(index)];
}

DeviceParams DeviceTable::readParams(const std::string& name) const {
    DeviceParams p;
    p.name = name;
    p.wait = cFile.readInteger(name, "wait", DeviceParams::DefaultWait);
    p.ID = cFile.readInteger(name, "ID", DeviceParams::DefaultID);
    p.IDmask = cFile.readInteger(name, "IDmask", DeviceParams::DefaultIDmask);
    p.prog = cFile.readInteger(name, "prog", DeviceParams::DefaultProg);
    p.data = cFile.readInteger(name, "data", DeviceParams::DefaultData);
    p.prot = cFile.readInteger(name, "prot", DeviceParams::DefaultProt);
    return p;
}

std::string DeviceTable::problemOf(const DeviceParams& p) {
    if (p.prog < 0 || p.prog > static_cast<int32_t>(ImageSet::ProgramWords))
        return "ProgSize " + std::to_string(p.prog) + " is outside 0 to " +
               std::to_string(ImageSet::ProgramWords);
    if (p.data < 0 || p.data > static_cast<int32_t>(ImageSet::DataBytes))
        return "DataSize " + std::to_string(p.data) + " is outside 0 to " +
               std::to_string(ImageSet::DataBytes);
    // The range checks above make both sizes non-negative, so the sum cannot overflow and is 0
    // only when both are.
    if (p.prog + p.data == 0)
        return "ProgSize and DataSize are both 0";
    if (p.wait < 0)
        return "WriteCycle " + std::to_string(p.wait) + " is negative";
    if (p.wait > MaxWriteCycleMs)
        return "WriteCycle " + std::to_string(p.wait) + " is above " + std::to_string(MaxWriteCycleMs);
    return "";
}

DeviceParams DeviceTable::choose(const std::string& name, bool selected, UserSink& sink) const {
    DeviceParams p = readParams(name);
    sink.history("");
    sink.history("Device Changed = " + printableText(name));
    // Without a selection the values are returned as read and unchecked, with `known` false.
    if (!selected)
        return p;
    std::string problem = problemOf(p);
    if (!problem.empty()) {
        sink.history("... Device unknown, " + problem);
        // Starts from fresh defaults, so that no bad size or time of the entry reaches a read or
        // verify.
        DeviceParams unknown;
        unknown.name = name;
        return unknown;
    }
    p.known = true;
    return p;
}
