#include "ComServer.h"

#include "KeyStore.h"
#include "ModuleInfo.h"

#include <atomic>

namespace stimforge {

namespace {

const char* const kClassesRoot = "HKEY_CLASSES_ROOT";

std::string classesKey(const std::string& name) {
    return std::string(kClassesRoot) + "\\" + name;
}

std::atomic<long> gObjects{0};

void showRefusedStore(MessageBox& box, const std::string& storePath, const std::string& refusal) {
    if (!refusal.empty())
        showMessage(box, "The key store " + storePath + " is left as it was: " + refusal + ".",
                    MessageIcon::Error);
}

} // namespace

std::string StimforgeClass::classKey() {
    return classesKey(std::string("CLSID\\") + kClassId);
}

std::string StimforgeClass::inprocServerKey() {
    return classKey() + "\\InprocServer32";
}

HResult registerClassKeys(KeyStore& store, const std::string& modulePath, std::string* refusal) {
    const KeyStoreLock lock(store.path());
    // A file that is no key store may hold someone's keys: never save over it.
    if (!store.load(refusal))
        return hresult::fail;
    const std::string progId = classesKey(StimforgeClass::kProgId);
    const std::string independent = classesKey(StimforgeClass::kVersionIndependentProgId);
    const std::string clsid = StimforgeClass::classKey();
    store.deleteTree(clsid);
    bool ok = store.setString(progId, "", StimforgeClass::kDescription) &&
              store.setString(progId + "\\CLSID", "", StimforgeClass::kClassId) &&
              store.setString(independent, "", StimforgeClass::kDescription) &&
              store.setString(independent + "\\CLSID", "", StimforgeClass::kClassId) &&
              store.setString(independent + "\\CurVer", "", StimforgeClass::kProgId) &&
              store.setString(clsid, "", StimforgeClass::kDescription) &&
              store.setString(clsid + "\\ProgID", "", StimforgeClass::kProgId) &&
              store.setString(clsid + "\\VersionIndependentProgID", "",
                              StimforgeClass::kVersionIndependentProgId) &&
              store.setString(StimforgeClass::inprocServerKey(), "", modulePath) &&
              store.setString(StimforgeClass::inprocServerKey(), "ThreadingModel",
                              StimforgeClass::kThreadingModel) &&
              store.setString(clsid + "\\TypeLib", "", StimforgeClass::kTypeLibraryId);
    if (!ok)
        return hresult::fail;
    return store.save() ? hresult::ok : hresult::accessDenied;
}

HResult unregisterClassKeys(KeyStore& store, std::string* refusal) {
    // Without a configuration folder there is no store to look in, let alone to write.
    if (store.path().empty())
        return hresult::accessDenied;
    const KeyStoreLock lock(store.path());
    if (!store.load(refusal))
        return hresult::fail;
    bool removed = store.deleteTree(classesKey(StimforgeClass::kProgId));
    removed = store.deleteTree(classesKey(StimforgeClass::kVersionIndependentProgId)) || removed;
    // The "CLSID" key itself belongs to every class and stays.
    removed = store.deleteTree(StimforgeClass::classKey()) || removed;
    // With none of the class's keys there, the class is unregistered already: a store that may not be
    // written, or none at all, is no failure, and no store is made for it.
    if (!removed)
        return hresult::ok;
    return store.save() ? hresult::ok : hresult::accessDenied;
}

HResult registerServer(const std::string& storePath, const ModuleFile& module, MessageBox& box) {
    std::string modulePath;
    int code = 0;
    HResult result = hresult::fail;
    // A module whose path cannot be read registers no class; the module-information step still runs,
    // and its box tells the registering tool why.
    if (module.handle() && module.readPath(modulePath, code)) {
        KeyStore store(storePath);
        std::string refusal;
        result = registerClassKeys(store, modulePath, &refusal);
        showRefusedStore(box, storePath, refusal);
    }
    try {
        CModuleInfo info(module, box);
        KeyStore entryStore(storePath);
        info.RegisterModuleInfo(entryStore);
    } catch (...) {
        // The module-information entry is for the IDE's listing only; registration stands without it.
    }
    return result;
}

HResult unregisterServer(const std::string& storePath, const ModuleFile& module, MessageBox& box) {
    KeyStore store(storePath);
    std::string refusal;
    HResult result = unregisterClassKeys(store, &refusal);
    showRefusedStore(box, storePath, refusal);
    try {
        CModuleInfo info(module, box);
        KeyStore entryStore(storePath);
        info.UnregisterModuleInfo(entryStore);
    } catch (...) {
    }
    return result;
}

void ServerCounts::objectCreated() {
    ++gObjects;
}

void ServerCounts::objectDestroyed() {
    --gObjects;
}

long ServerCounts::liveObjects() {
    return gObjects.load();
}

HResult ServerCounts::canUnloadNow() {
    return gObjects.load() == 0 ? hresult::ok : hresult::falseResult;
}

} // namespace stimforge
