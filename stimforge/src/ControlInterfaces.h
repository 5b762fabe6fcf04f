#pragma once
// What a host holds of the builder control: the control's own interface (IStimforgeDlg) and the three
// interfaces of the host's design that the control implements (the tool-window contract, the close query
// and the persisted state in the host's storage). The component library hands these out through its C
// entry points; host and component are built with the same compiler, so the C++ interfaces pass as they
// are.
#include "HResult.h"
#include "HostInterfaces.h"

#include <memory>
#include <optional>
#include <string>

namespace stimforge {

namespace hresult {
// The class asked for is not the one the component serves.
constexpr HResult classNotAvailable = static_cast<HResult>(0x80040111u);
} // namespace hresult

// The control's close query: the host asks it before it closes the tool window.
class CloseQuery {
public:
    virtual ~CloseQuery() = default;
    // Operation 3: nothing to do.
    virtual HResult operation3() = 0;
    // Operation 4: may the window close? ok, or falseResult to keep it (the user cancelled).
    virtual HResult QueryClose() = 0;
    // Operation 5: a record of the host's, whose first 32-bit field receives its size, passed on to the
    // host's window service.
    virtual HResult PassRecord(void* record) = 0;
    // Operation 6: 1.
    virtual HResult QueryCloseFlag(int* value) = 0;
    // Operation 7: as IStimforgeDlg::Close.
    virtual HResult Close() = 0;
};

// The tool-window contract.
class ToolWindow {
public:
    virtual ~ToolWindow() = default;
    // Operation 3: "TSL Workbook".
    virtual HResult GetWindowName(std::string& name) = 0;
    // Operation 4: subscribes to the site's notifications; its project interface becomes the host.
    virtual HResult Attach(std::shared_ptr<ToolWindowSite> site) = 0;
    // Operation 5: reads the device from the host and resets the builder when it has changed.
    virtual HResult CheckDevice() = 0;
    // Operation 6: asks to save, resets, lets go of the host and the notifications.
    virtual HResult Detach() = 0;
    // Operation 7: nothing to do.
    virtual HResult operation7() = 0;
};

// The host's storage of the control's state: named streams of bytes.
class Storage {
public:
    virtual ~Storage() = default;
    // The stream's first `limit` bytes (all of a shorter one): the reader takes no more than it can hold.
    // Nothing when there is no such stream or it cannot be read.
    virtual std::optional<std::string> readStream(const std::string& name, size_t limit) = 0;
    // Creates or replaces the stream; false when it could not be written completely (the old stream,
    // if any, then stays as it was).
    virtual bool writeStream(const std::string& name, const std::string& bytes) = 0;
};

// The control's persisted state: the path of its workbook in the stream "StimfrgStream".
class PersistStorage {
public:
    virtual ~PersistStorage() = default;
    virtual HResult InitNew(std::shared_ptr<Storage> storage) = 0;
    virtual HResult Load(std::shared_ptr<Storage> storage) = 0;
    virtual HResult Save(Storage* storage, bool sameAsLoad) = 0;
    virtual HResult SaveCompleted(std::shared_ptr<Storage> storage) = 0;
    virtual HResult HandsOffStorage() = 0;
    // ok when some page has data (the state would change), else falseResult.
    virtual HResult IsDirty() = 0;
};

// The builder control as its host drives it.
class IStimforgeDlg {
public:
    virtual ~IStimforgeDlg() = default;

    virtual HResult Initialize(std::shared_ptr<HostServices> host, std::shared_ptr<StimCtrl> stimCtrl) = 0;
    virtual HResult Close() = 0;
    virtual HResult SetCloseCallback(std::shared_ptr<Callback> callback) = 0;
    virtual HResult SetWorkbookMode(unsigned mode) = 0;
    // 1 load (asking for the file), 2 load the path of `param`, 3 exit, 4 save, any other reset; the
    // modes that replace the workbook ask to save it first.
    virtual HResult SetWorkbookModeParam(unsigned mode, PathProvider* param) = 0;

    virtual ToolWindow& toolWindow() = 0;
    virtual CloseQuery& closeQuery() = 0;
    virtual PersistStorage& persistence() = 0;

    // The description of the last failure that has one ("TSL Generator - No device"), else empty.
    virtual std::string errorDescription() const = 0;
    // The control's window: a QWidget* from the Qt component, to be placed in the host's tool window.
    virtual void* window() = 0;
};

} // namespace stimforge
