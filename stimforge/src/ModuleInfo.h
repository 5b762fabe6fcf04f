#pragma once
// The module-information entry that the IDE lists among its installed modules: the component's path,
// its version strings and the bytes of its signature file, under
// HKEY_LOCAL_MACHINE\SOFTWARE\Quorvel\Kestrine IDE\ProcAbout\<the module's base name> in the key store.
#include "HResult.h"
#include "UiServices.h"

#include <optional>
#include <string>

namespace stimforge {

class KeyStore;

// What the component reads of its own file.
class ModuleFile {
public:
    struct VersionInfo {
        std::optional<std::string> fileVersion;
        std::optional<std::string> productVersion;
    };

    virtual ~ModuleFile() = default;
    // The module's handle (the address it is loaded at); null when the module is not known.
    virtual const void* handle() const = 0;
    // The module's full path; false with the system's error code when it cannot be found.
    virtual bool readPath(std::string& path, int& errorCode) const = 0;
    // The version information of the build; false with the system's error code when there is none.
    virtual bool readVersionInfo(VersionInfo& info, int& errorCode) const = 0;
};

class CModuleInfo {
public:
    // The module's path or versions cannot be read.
    struct XModuleInfo {
        HResult result;
    };
    // The entry cannot be written.
    struct XRegisterInfo {
        HResult result;
    };
    // The entry cannot be deleted.
    struct XUnregisterInfo {
        HResult result;
    };

    static constexpr const char* kErrorCaption = "CModuleInfo Error";
    static constexpr const char* kRootKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvel\\Kestrine IDE\\ProcAbout";
    static constexpr size_t kLongestMessage = 2047;

    // Reads the module's path and versions and its signature file; every failure is shown in a box
    // captioned "CModuleInfo Error" and thrown as XModuleInfo.
    CModuleInfo(const ModuleFile& module, MessageBox& box);

    // Writes "ModulePath", "FileVersion", "ProductVersion" and, when there is one, "Signature" into the
    // entry's key, and removes a "Signature" left from a registration before when there is none now;
    // E_ACCESSDENIED when the key store cannot be read or written.
    HResult RegisterModuleInfo(KeyStore& store) const;
    // Deletes the entry's key; E_ACCESSDENIED when it is missing or the key store cannot be written.
    HResult UnregisterModuleInfo(KeyStore& store) const;

    const std::string& modulePath() const { return cModulePath; }
    const std::string& baseName() const { return cBaseName; }
    const std::string& key() const { return cKey; }
    const std::string& fileVersion() const { return cFileVersion; }
    const std::string& productVersion() const { return cProductVersion; }
    const std::optional<std::string>& signature() const { return cSignature; }

    // The file name after the last separator and before its last "." (the whole name without one).
    static std::string moduleBaseName(const std::string& path);
    // The path with the file name's text from its last "." replaced by ".sig" (".sig" appended without
    // one).
    static std::string signaturePath(const std::string& path);

private:
    [[noreturn]] void fail(const std::string& message, int errorCode, HResult result) const;

    MessageBox& cBox;
    std::string cModulePath;
    std::string cBaseName;
    std::string cKey;
    std::string cFileVersion;
    std::string cProductVersion;
    std::optional<std::string> cSignature;
};

} // namespace stimforge
