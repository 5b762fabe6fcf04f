/*
 * Collects a module's path, versions and optional signature, and keeps them as one entry in a key
 * store. The constructor gathers everything first, or shows a message and throws, so a constructed
 * object always has its path, versions and key. Registering and unregistering then work from these
 * members, each doing load, change and save under one lock and turning exceptions into result
 * codes.
 */
#include "ModuleInfo.h"

#include "AtomicWrite.h"
#include "KeyStore.h"

#include <new>

namespace stimforge {

namespace {

size_t fileNameStart(const std::string& path) {
    size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? 0 : separator + 1;
}

// The position of the file name's last ".", or npos.
size_t extensionStart(const std::string& path) {
    // A point before the file name belongs to a folder: in "C:\v1.2\tool" the last point is at 5
    // and the name starts at 8, so there is no extension.
    size_t point = path.rfind('.');
    return point == std::string::npos || point < fileNameStart(path) ? std::string::npos : point;
}

} // namespace

std::string CModuleInfo::moduleBaseName(const std::string& path) {
    size_t start = fileNameStart(path);
    size_t point = extensionStart(path);
    // For "a/tool.x.dll" the name starts at 2 and the last point is at 8, so 6 characters are
    // taken: "tool.x".
    return path.substr(start, point == std::string::npos ? std::string::npos : point - start);
}

std::string CModuleInfo::signaturePath(const std::string& path) {
    // Without an extension the npos makes substr keep the whole path, and ".sig" is simply added.
    return path.substr(0, extensionStart(path)) + ".sig";
}

// Doesn't return: it always ends in a throw, and the constructor's checks rely on that. An
// errorCode of 0 is left out of the text.
void CModuleInfo::fail(const std::string& message, int errorCode, HResult result) const {
    std::string text = message;
    if (errorCode != 0)
        text += " (" + std::to_string(errorCode) + ")";
    // The cut comes after the code is added, so a long message can lose the code at its end.
    if (text.size() > kLongestMessage)
        text.resize(kLongestMessage);
    cBox.show(kErrorCaption, text, MessageButtons::Ok, MessageIcon::Error);
    throw XModuleInfo{result};
}

CModuleInfo::CModuleInfo(const ModuleFile& module, MessageBox& box) : cBox(box) {
    if (!module.handle())
        fail("Bad module handle.", 0, hresult::invalidArgument);
    int code = 0;
    if (!module.readPath(cModulePath, code))
        fail("Call to GetModuleFilename() failed.", code, hresult::fail);
    ModuleFile::VersionInfo info;
    if (!module.readVersionInfo(info, code))
        fail("Call to GetFileVersionInfo() failed.", code, hresult::fail);
    // Both versions are optional and must be checked before they are dereferenced below.
    if (!info.fileVersion)
        fail("Couldn't get FileVersion from module.", 0, hresult::fail);
    if (!info.productVersion)
        fail("Couldn't get ProductVersion from module.", 0, hresult::fail);
    cFileVersion = *info.fileVersion;
    cProductVersion = *info.productVersion;
    cBaseName = moduleBaseName(cModulePath);
    cKey = std::string(kRootKey) + "\\" + cBaseName;
    std::string bytes;
    // A signature file that can't be read is no error: cSignature stays unset and the module can
    // still be registered.
    if (readWholeFile(signaturePath(cModulePath), bytes))
        cSignature = std::move(bytes);
}

HResult CModuleInfo::RegisterModuleInfo(KeyStore& store) const {
    try {
        // Taken before the load and held past the save, so that the whole read-change-write runs
        // under it.
        const KeyStoreLock lock(store.path());
        if (!store.load())
            throw XRegisterInfo{hresult::accessDenied};
        // The first refused value ends the attempt before any save.
        if (!store.setString(cKey, "ModulePath", cModulePath) ||
            !store.setString(cKey, "FileVersion", cFileVersion) ||
            !store.setString(cKey, "ProductVersion", cProductVersion))
            throw XRegisterInfo{hresult::accessDenied};
        // The entry tells of the module registered now: a signature left from a registration before
        // (another file's, or one since removed) is not this module's.
        store.deleteValue(cKey, "Signature");
        // An empty signature file means no signature. A signature the store cannot take (one too large
        // for it) is left out, and the entry written without it.
        if (cSignature && !cSignature->empty()) {
            // The signature goes into a copy. If setting or saving it fails, store still holds the
            // entry without a signature, ready for the save below.
            KeyStore withSignature = store;
            if (withSignature.setValue(cKey, "Signature", {KeyStore::Value::Type::Binary, *cSignature}) &&
                withSignature.save())
                return hresult::ok;
        }
        if (!store.save())
            throw XRegisterInfo{hresult::accessDenied};
        return hresult::ok;
    } catch (const XRegisterInfo& x) {
        return x.result;
    } catch (const std::bad_alloc&) {
        return hresult::outOfMemory;
    } catch (...) {
        return hresult::unexpected;
    }
}

HResult CModuleInfo::UnregisterModuleInfo(KeyStore& store) const {
    try {
        const KeyStoreLock lock(store.path());
        // Evaluated left to right: a failed load or delete stops the chain before the save.
        if (!store.load() || !store.deleteKey(cKey) || !store.save())
            throw XUnregisterInfo{hresult::accessDenied};
        return hresult::ok;
    } catch (const XUnregisterInfo& x) {
        return x.result;
    } catch (...) {
        return hresult::unexpected;
    }
}

} // namespace stimforge
