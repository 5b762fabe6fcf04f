#pragma once
// The component as a server of one class, StimforgeDlg: its identity, the keys registration writes into
// the key store in place of a registration script, the work of the register and unregister entry
// points, and the count of live objects behind the can-unload entry point (no class factory is handed
// out, so there are no server locks to count).
#include "HResult.h"
#include "UiServices.h"

#include <string>

namespace stimforge {

class KeyStore;
class ModuleFile;

struct StimforgeClass {
    static constexpr const char* kClassId = "{57BB4147-624B-444A-BD66-76FAE14CC924}";
    static constexpr const char* kTypeLibraryId = "{E3E0E6C3-F8DA-4DE7-A488-1074872EB2DF}";
    static constexpr const char* kDescription = "StimforgeDlg Class";
    static constexpr const char* kProgId = "Stimforge.StimforgeDlg.1";
    static constexpr const char* kVersionIndependentProgId = "Stimforge.StimforgeDlg";
    static constexpr const char* kThreadingModel = "Apartment";
    // The key of the class below HKEY_CLASSES_ROOT\CLSID, and its module's path value.
    static std::string classKey();
    static std::string inprocServerKey();
};

// Writes the class keys with `modulePath` as the server; the class's own key is written afresh.
// E_ACCESSDENIED when the key store cannot be written, E_FAIL when it is not one (it is left alone, and
// `refusal` says why).
HResult registerClassKeys(KeyStore& store, const std::string& modulePath, std::string* refusal = nullptr);
// Removes the program-id keys and the class's key with their subkeys; keys already gone are no fault.
HResult unregisterClassKeys(KeyStore& store, std::string* refusal = nullptr);

// The register entry point: the class keys, then the module-information entry, whose failure is shown
// (or ignored) but does not change the result. A key store that is no key store is left as it was, and
// the box says why.
HResult registerServer(const std::string& storePath, const ModuleFile& module, MessageBox& box);
HResult unregisterServer(const std::string& storePath, const ModuleFile& module, MessageBox& box);

// Live objects of the module.
class ServerCounts {
public:
    static void objectCreated();
    static void objectDestroyed();
    static long liveObjects();
    // ok when no object is alive, else falseResult.
    static HResult canUnloadNow();
};

} // namespace stimforge
