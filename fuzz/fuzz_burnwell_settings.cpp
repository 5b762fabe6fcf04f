// Reads arbitrary bytes as Burnwell's settings file. The settings it gives, written and read again, stay
// what they were once they have been through the file.
#include "IniFile.h"
#include "Settings.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

Settings throughFile(const Settings& settings, const AppPaths& paths, const Settings& current) {
    IniFile ini;
    saveSettings(settings, ini);
    IniFile back;
    back.parse(ini.text());
    return loadSettings(back, paths, current, {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const AppPaths paths{"/opt/burnwell/", "burnwell"};
    Settings current;
    current.mainWindow = {1, 2, 3, 4};
    IniFile ini;
    ini.parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const Settings loaded = loadSettings(ini, paths, current, {});
    lineStatusText(loaded.dtr_data, loaded.dtr_cts);
    const Settings once = throughFile(loaded, paths, current);
    if (!(throughFile(once, paths, current) == once))
        std::abort();
    return 0;
}
