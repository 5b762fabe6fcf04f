#pragma once
// The device table file "KmcDefs.ini": one section per device, named after it, with the keys ID, IDmask,
// prog, data, prot and wait. The table is read here and its entries checked when a device is chosen.
#include "DeviceParams.h"
#include "IniFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class UserSink;

class DeviceTable {
public:
    static constexpr const char* FileName = "KmcDefs.ini";
    // The keys in the order of the dialog's columns 1 to 6.
    static constexpr const char* Keys[6] = {"ID", "IDmask", "prog", "data", "prot", "wait"};

    // The table's path in the folder of the program's files: `folder` followed by "KmcDefs.ini".
    static std::string pathIn(const std::string& folder);

    // Reads the file; a missing file reads as an empty table. False, with an empty table and `error`
    // saying why, for a file that is there but cannot be read whole: it must not be replaced then.
    bool load(const std::string& path, std::string& error);
    void assign(IniFile file) { cFile = std::move(file); }
    const IniFile& file() const { return cFile; }
    IniFile& file() { return cFile; }

    // The device names, sorted without regard to letter case: the items of the device list.
    std::vector<std::string> deviceNames() const;
    // The name at `index` of the device list (a stored index, for example), or nothing when the index is
    // outside the list.
    static std::optional<std::string> nameAt(const std::vector<std::string>& names, int64_t index);

    // The values of device `name` with the defaults in use for missing or non-integer values; `known`
    // stays false here.
    DeviceParams readParams(const std::string& name) const;

    // The longest write-cycle time an entry may give. Every cycle is waited out, also after a cancel (a
    // cycle cut short spoils its word), so this bounds how long a cancel or a close can take.
    static constexpr int32_t MaxWriteCycleMs = 1000;

    // Why an entry cannot be used, or an empty string when it can: the sizes must fit an image set and
    // not both be 0, and the write-cycle time must lie within 0 to MaxWriteCycleMs.
    static std::string problemOf(const DeviceParams& params);

    // combo_devicesChange: the parameters of the device list's text `name`, `selected` telling whether the
    // list has a selection. Adds "Device Changed = " and the name to the History; an entry that cannot be
    // used adds a line saying why, and the device counts as unknown with the defaults in use.
    DeviceParams choose(const std::string& name, bool selected, UserSink& sink) const;

private:
    IniFile cFile;
};
