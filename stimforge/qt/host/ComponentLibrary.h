#pragma once
// The component library as the host loads it: found through the class's entry in the key store (as the
// IDE finds a registered component) or beside the host's program, its entry points resolved by name.
#include "ComponentEntryPoints.h"

#include <QLibrary>

#include <memory>
#include <string>

namespace stimforge {

class ComponentLibrary {
public:
    // The library to load: `named` when given, else the registered module when its file exists, else
    // Stimforge.so beside the host (as in the build tree) or, when it is not there but in
    // `installedFolder` (relative to the host's folder, as installed), that one.
    static std::string locate(const std::string& named, const std::string& keyStorePath,
                              const std::string& programFolder, const std::string& installedFolder = "");

    // False with the reason when the library cannot be loaded or lacks an entry point.
    bool load(const std::string& path, std::string& error);
    const std::string& path() const { return cPath; }

    std::unique_ptr<IStimforgeDlg> createControl(HResult& result) const;
    HResult registerServer() const { return cRegister(); }
    HResult unregisterServer() const { return cUnregister(); }
    HResult canUnloadNow() const { return cCanUnload(); }
    // Unloads the library when it has no live control.
    bool unloadIfUnused();

private:
    QLibrary cLibrary;
    std::string cPath;
    CreateControlFunction cCreate = nullptr;
    CanUnloadFunction cCanUnload = nullptr;
    RegisterFunction cRegister = nullptr;
    RegisterFunction cUnregister = nullptr;
};

} // namespace stimforge
