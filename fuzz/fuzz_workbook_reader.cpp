// Reads arbitrary bytes as a workbook into the builder's pages; whatever loads is saved and must load and
// save again to the same bytes, and its TSL file is generated.
#include "StimforgeHarness.h"
#include "TslFile.h"
#include "Workbook.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static StimforgeHarness harness;
    harness.messages.clear();
    stimforge::Workbook workbook(*harness.core);
    if (!workbook.LoadWorkbookText("fuzz.swk", std::string(reinterpret_cast<const char*>(data), size)))
        return 0;
    const std::string saved = workbook.workbookText();
    stimforge::TslGenerator(*harness.core).tslText("fuzz.tsl");
    if (!workbook.LoadWorkbookText("fuzz.swk", saved) || workbook.workbookText() != saved)
        std::abort();
    return 0;
}
