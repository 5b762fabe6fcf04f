#include "ComponentLibrary.h"

#include "ComServer.h"
#include "FileAccess.h"
#include "KeyStore.h"

#include <filesystem>

namespace stimforge {

std::string ComponentLibrary::locate(const std::string& named, const std::string& keyStorePath,
                                     const std::string& programFolder, const std::string& installedFolder) {
    if (!named.empty())
        return named;
    KeyStore store(keyStorePath);
    std::error_code ec;
    if (store.load()) {
        std::optional<std::string> registered = store.stringValue(StimforgeClass::inprocServerKey(), "");
        // Registration writes the module's full path; a relative one would load whatever library the
        // folder the host is started in holds.
        if (registered && std::filesystem::path(*registered).is_absolute() &&
            isWholeSystemName(*registered) && std::filesystem::is_regular_file(*registered, ec))
            return *registered;
    }
    const std::string beside = programFolder + "/Stimforge.so";
    if (std::filesystem::is_regular_file(beside, ec) || installedFolder.empty())
        return beside;
    const std::filesystem::path installed =
        (std::filesystem::path(programFolder) / installedFolder / "Stimforge.so").lexically_normal();
    return std::filesystem::is_regular_file(installed, ec) ? installed.string() : beside;
}

bool ComponentLibrary::load(const std::string& path, std::string& error) {
    cPath = path;
    // Given a name it does not find as it is, the loader tries others ("libStimforge.so" before
    // "Stimforge.so", the library search path for a name without a folder), and would load and register
    // another file than the one named: it is given the named file alone, by its full path.
    std::error_code ec;
    const std::filesystem::path exact = std::filesystem::absolute(path, ec);
    if (ec || path.empty() || !isWholeSystemName(path) || !std::filesystem::is_regular_file(exact, ec)) {
        error = "'" + path + "' is not a file";
        return false;
    }
    cLibrary.setFileName(QString::fromStdString(exact.string()));
    if (!cLibrary.load()) {
        error = cLibrary.errorString().toStdString();
        return false;
    }
    cCreate = reinterpret_cast<CreateControlFunction>(cLibrary.resolve(kCreateControlEntry));
    cCanUnload = reinterpret_cast<CanUnloadFunction>(cLibrary.resolve(kCanUnloadEntry));
    cRegister = reinterpret_cast<RegisterFunction>(cLibrary.resolve(kRegisterEntry));
    cUnregister = reinterpret_cast<RegisterFunction>(cLibrary.resolve(kUnregisterEntry));
    if (!cCreate || !cCanUnload || !cRegister || !cUnregister) {
        error = "'" + path + "' is not the Stimforge component (an entry point is missing)";
        cLibrary.unload();
        return false;
    }
    return true;
}

std::unique_ptr<IStimforgeDlg> ComponentLibrary::createControl(HResult& result) const {
    IStimforgeDlg* control = nullptr;
    result = cCreate(StimforgeClass::kClassId, &control);
    return std::unique_ptr<IStimforgeDlg>(succeeded(result) ? control : nullptr);
}

bool ComponentLibrary::unloadIfUnused() {
    if (!cLibrary.isLoaded() || cCanUnload() != hresult::ok)
        return false;
    return cLibrary.unload();
}

} // namespace stimforge
