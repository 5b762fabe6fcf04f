#pragma once
// The C entry points of the component library, in place of a component model's exports: make a
// builder control, tell whether the library may be unloaded, and register or unregister the component
// in the key store. A host finds them by name in the loaded library.
#include "ControlInterfaces.h"

#include <cstdint>

extern "C" {
// A new control of the class `classId` (StimforgeClass::kClassId); the caller owns it. Needs a running
// QApplication. E_INVALIDARG for a null out pointer, CLASS_E_CLASSNOTAVAILABLE for another class.
int32_t StimforgeCreateControl(const char* classId, stimforge::IStimforgeDlg** control);
// S_OK when no control of the library is alive, else S_FALSE.
int32_t DllCanUnloadNow();
// The class keys and the module-information entry in the key store of the user's configuration folder.
int32_t DllRegisterServer();
int32_t DllUnregisterServer();
}

namespace stimforge {

using CreateControlFunction = int32_t (*)(const char*, IStimforgeDlg**);
using CanUnloadFunction = int32_t (*)();
using RegisterFunction = int32_t (*)();

inline const char* const kCreateControlEntry = "StimforgeCreateControl";
inline const char* const kCanUnloadEntry = "DllCanUnloadNow";
inline const char* const kRegisterEntry = "DllRegisterServer";
inline const char* const kUnregisterEntry = "DllUnregisterServer";

} // namespace stimforge
