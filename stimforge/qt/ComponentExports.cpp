// The component library's C entry points.
#include "ComServer.h"
#include "ComponentEntryPoints.h"
#include "KeyStore.h"
#include "ModuleInfo.h"
#include "QtDialogs.h"
#include "QtStimforgeDlg.h"
#include "StimforgeVersion.h"

#include <QApplication>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <strings.h>

// Keeps an entry point visible to the dynamic loader even if the library is built with hidden
// symbols.
#define STIMFORGE_EXPORT __attribute__((visibility("default")))

namespace stimforge {

namespace {

// The library's own file, found by one of its functions.
class LoadedModule : public ModuleFile {
public:
    LoadedModule() {
        // dladdr() returns 0 when it finds no module. The cleared record then makes handle() null
        // and readPath() fail.
        if (dladdr(reinterpret_cast<void*>(&DllRegisterServer), &cInfo) == 0)
            cInfo = Dl_info{};
    }
    const void* handle() const override { return cInfo.dli_fbase; }
    bool readPath(std::string& path, int& errorCode) const override {
        char resolved[PATH_MAX];
        errorCode = 0;
        // realpath() makes the name absolute and resolves symbolic links, so the path no longer
        // depends on the caller's working directory.
        if (!cInfo.dli_fname || !realpath(cInfo.dli_fname, resolved)) {
            errorCode = errno;
            return false;
        }
        path = resolved;
        return true;
    }
    bool readVersionInfo(VersionInfo& info, int& errorCode) const override {
        errorCode = 0;
        info.fileVersion = kFileVersion;
        info.productVersion = kProductVersion;
        return true;
    }

private:
    Dl_info cInfo{};
};

// Boxes of the registering tool: on the screen when it runs a QApplication, else on standard error.
class RegistrationBox : public MessageBox {
public:
    MessageAnswer show(const std::string& caption, const std::string& text, MessageButtons buttons,
                       MessageIcon icon) override {
        // The cast also fails for a plain QCoreApplication, which cannot show widgets. The text
        // then goes to standard error and the answer is Ok whatever buttons were asked for.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            return QtMessageBox().show(caption, text, buttons, icon);
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return MessageAnswer::Ok;
    }
};

} // namespace

} // namespace stimforge

using namespace stimforge;

// The class id is compared without regard to case. Once `control` is known to be valid it is set
// to null, so later failures leave null there. On success the caller receives a raw pointer that
// no smart pointer here owns any more.
extern "C" STIMFORGE_EXPORT int32_t StimforgeCreateControl(const char* classId, IStimforgeDlg** control) {
    if (!control)
        return hresult::invalidArgument;
    *control = nullptr;
    if (!classId || strcasecmp(classId, StimforgeClass::kClassId) != 0)
        return hresult::classNotAvailable;
    // The control is made of widgets, which need a QApplication to exist first.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return hresult::unexpected;
    try {
        *control = std::make_unique<HostedStimforgeDlg>(KeyStore::defaultPath()).release();
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes a result code, because a C caller cannot catch the
        // exception.
        return hresult::outOfMemory;
    }
    return hresult::ok;
}

extern "C" STIMFORGE_EXPORT int32_t DllCanUnloadNow() {
    return ServerCounts::canUnloadNow();
}

// Uses the same default key store path that StimforgeCreateControl hands to a new control.
extern "C" STIMFORGE_EXPORT int32_t DllRegisterServer() {
    LoadedModule module;
    RegistrationBox box;
    return registerServer(KeyStore::defaultPath(), module, box);
}

extern "C" STIMFORGE_EXPORT int32_t DllUnregisterServer() {
    LoadedModule module;
    RegistrationBox box;
    return unregisterServer(KeyStore::defaultPath(), module, box);
}
