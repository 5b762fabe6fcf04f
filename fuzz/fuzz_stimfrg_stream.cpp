// Hands arbitrary bytes to the builder control as its persisted stream, as a host hands back what its
// project file holds: the control, before its pages exist, keeps the workbook path the stream names (or
// none), asks nothing, and saves it again as the stream the builder writes for that path.
#include "MemoryControlView.h"
#include "ScriptedUi.h"
#include "StimforgeDlg.h"
#include "StreamHeader.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "fuzz_stimfrg_stream: %s\n", what);
    std::abort();
}

// The path must be the bytes after the header, as long as the header says.
void checkDecoded(const std::string& bytes, const std::string& path) {
    if (path.size() > stimforge::StreamHeader::kLongestPath)
        fail("a path longer than any stream holds");
    if (!path.empty() && bytes.compare(stimforge::StreamHeader::kSize, path.size(), path) != 0)
        fail("a path that is not the stream's bytes");
    if (stimforge::decodeStimfrgStream(stimforge::encodeStimfrgStream(path)) != path)
        fail("a path that does not read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = stimforge::decodeStimfrgStream(bytes);
    checkDecoded(bytes, path);

    stimforge::ScriptedMessageBox messages;
    stimforge::ScriptedFileDialog files;
    stimforge::ScriptedSignalPicker picker;
    stimforge::FixedClock clock;
    stimforge::MemoryControlView view;
    stimforge::StimforgeDlg control(stimforge::UiServices{messages, files, picker, clock}, view, "");
    auto loaded = std::make_shared<stimforge::MemoryStorage>();
    loaded->streams[stimforge::StreamHeader::kStreamName] = bytes;
    if (control.Load(loaded) != stimforge::hresult::ok)
        fail("a stream loaded before the pages failed");
    if (!control.pendingPath() || *control.pendingPath() != path)
        fail("the control keeps another path than the stream names");
    if (control.IsDirty() != stimforge::hresult::falseResult)
        fail("a control without pages is dirty");
    stimforge::MemoryStorage saved;
    if (control.Save(&saved, false) != stimforge::hresult::ok)
        fail("the save failed");
    if (saved.streams[stimforge::StreamHeader::kStreamName] != stimforge::encodeStimfrgStream(path))
        fail("the saved stream names another workbook");
    if (!messages.shown().empty())
        fail("a load or save without pages asked something");
    return 0;
}
