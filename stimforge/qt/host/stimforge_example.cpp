// The example of `make example`: the builder control without a screen, on the host application's
// services, loads a workbook, generates its TSL file and prints it. The program's symbols come from the
// executable that the linker made.
//   stimforge_example SIGNALS WORKBOOK TSL [PROGRAM]
#include "HostDevice.h"
#include "KestrineHost.h"
#include "MemoryControlView.h"
#include "ProgramSymbolFile.h"
#include "ScriptedUi.h"
#include "SimulatorSignals.h"
#include "StimforgeDlg.h"
#include "WorkbookPath.h"

#include "AsciiText.h"
#include "FileAccess.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

using namespace stimforge;

namespace {

// Prints every box and answers it with its first button.
class PrintedMessageBox : public MessageBox {
public:
    MessageAnswer show(const std::string& caption, const std::string& text, MessageButtons buttons,
                       MessageIcon) override {
        std::printf("%s: %s\n", caption.c_str(), text.c_str());
        return buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel ? MessageAnswer::Yes
                                                                                          : MessageAnswer::Ok;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: stimforge_example SIGNALS WORKBOOK TSL [PROGRAM]\n");
        return 1;
    }
    std::string error;
    std::optional<SimulatorSignals> read = SimulatorSignals::read(argv[1], error);
    if (!read) {
        std::fprintf(stderr, "stimforge_example: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    auto signals = std::make_shared<SimulatorSignals>(std::move(*read));
    auto host = std::make_shared<KestrineHost>();
    host->device = HostDevice::byName(signals->device());
    host->captionShown = [](const std::string& caption) { std::printf("caption: %s\n", caption.c_str()); };
    if (argc == 5) {
        std::optional<ProgramSymbolFile> program = ProgramSymbolFile::read(argv[4], error);
        if (!program) {
            std::fprintf(stderr, "stimforge_example: no symbols in '%s': %s\n", argv[4], error.c_str());
            return 1;
        }
        host->symbols = program->symbols();
        for (const ProgramSymbol& symbol : host->symbols)
            std::printf("program symbol: %s\n", symbol.name.c_str());
    }

    PrintedMessageBox messages;
    ScriptedFileDialog files;
    ScriptedSignalPicker picker;
    SystemClock clock;
    MemoryControlView view;
    StimforgeDlg control(UiServices{messages, files, picker, clock}, view, std::string());
    control.Attach(host);
    if (!succeeded(control.CheckDevice())) {
        std::fprintf(stderr, "stimforge_example: %s\n", control.errorDescription().c_str());
        return 1;
    }
    control.Initialize(host, signals);
    std::printf("device: %s\n", control.core().device().name.c_str());

    WorkbookPath workbook(argv[2]);
    control.SetWorkbookModeParam(2, &workbook);
    if (!control.core().anyPageHasData()) {
        std::fprintf(stderr, "stimforge_example: the workbook '%s' was not loaded\n", argv[2]);
        return 1;
    }
    const std::string tsl = std::filesystem::absolute(argv[3]).string();
    // The builder keeps the workbook from being written over; the other inputs are the example's own.
    for (int input : {1, 4}) {
        if (input < argc && reachOneFile(tsl, argv[input])) {
            std::fprintf(stderr, "stimforge_example: the TSL file would replace '%s'\n",
                         printableText(argv[input]).c_str());
            return 1;
        }
    }
    files.answer(tsl);
    // The builder clears the modified flag once the file is written: a generation that wrote none (a path
    // it refused, a write that failed) leaves it set, and what lies at the path then (an older stimulus, the
    // workbook) is not this workbook's stimulus.
    host->modified = true;
    control.command(StimforgeDlg::kGenerateCommand);
    std::ifstream in(tsl);
    if (host->modified || !in) {
        std::fprintf(stderr, "stimforge_example: no TSL file was written\n");
        return 1;
    }
    std::cout << in.rdbuf();
    return 0;
}
