// The device write: program memory, data memory and the configuration words from image set 0.
#include "DeviceOperations.h"

#include "ImageBoxes.h"
#include "Link.h"
#include "TextFile.h"
#include "TextTools.h"
#include "UserSink.h"

#include <algorithm>

bool DeviceOperations::writeWord(bool dataByte, uint32_t word, bool readBack, int attempts, uint32_t& retries,
                                 uint32_t& lastRead) {
    const DeviceCommand load = dataByte ? DeviceCommand::LoadDataByte : DeviceCommand::LoadProgramWord;
    const DeviceCommand read = dataByte ? DeviceCommand::ReadDataByte : DeviceCommand::ReadProgramWord;
    const int allowed = std::max(1, attempts);
    int made = 0;
    bool written = true;
    for (;;) {
        cLink.load(load, word);
        cLink.send(DeviceCommand::BeginProgramming);
        ++made;
        cLink.WaitMs(static_cast<uint32_t>(cDevice.wait));
        if (!readBack || cLink.isCancelled())
            break;
        lastRead = cLink.read(read);
        if (dataByte)
            lastRead &= 0xFF;
        if (lastRead == word)
            break;
        if (made >= allowed) {
            written = false;
            cLink.cancel();
            break;
        }
    }
    retries += static_cast<uint32_t>(made - 1);
    return written;
}

void DeviceOperations::writeResultFile(bool success) {
    cResultRecorded = false;
    if (cResultFile.empty())
        return;
    std::string error;
    if (success) {
        cResultRecorded = writeTextFileAtomically(cResultFile, "ok\r\n", error);
        if (!cResultRecorded)
            cSink.history("... could not write the result file " + cResultFile + ": " + error);
    } else if (!removeFileIfPresent(cResultFile, error)) {
        cSink.history("... could not delete the result file " + cResultFile + ": " + error);
    }
}

void DeviceOperations::WriteDevice1Click(const WriteOptions& options) {
    cLink.beginCommand();
    // A failed or cancelled write must never leave an earlier "ok" or earlier flags behind.
    writeResultFile(false);
    WriteOk = false;
    VerifyOk = false;
    cSink.disableCommands();
    cSink.showProgress();
    cSink.history("");
    cSink.history("Device Write");
    writeDevice(options);
    cSink.hideProgress();
    cSink.enableCommands();
}

void DeviceOperations::writeDevice(const WriteOptions& options) {
    if (!cDevice.known) {
        cSink.history("... Device unknown, Write aborted");
        return;
    }
    // The edited boxes are taken before the device is touched, so that a typing error leaves it alone.
    std::string boxError;
    if (!TakeEditedImage(cSink.configBoxText(), cSink.dataBoxText(), cImages[ImageBuffer::FileSet],
                         boxError)) {
        cSink.history("... " + boxError + ", Write aborted");
        cSink.showError("The image boxes cannot be written:\r" + boxError);
        return;
    }
    const ImageSet& image = cImages[ImageBuffer::FileSet];

    bool refused = false;
    if (options.checkIdBeforeProgram) {
        if (!ReadDeviceId().matches) {
            cSink.history("... Device ID not correct");
            refused =
                cLink.isCancelled() || cSink.askWarning("Device ID not correct\rContinue ?") != Answer::Yes;
        }
    } else {
        cSink.history("... NO Device ID check !!!");
    }
    if (refused || cLink.isCancelled() || !cLink.EnterProgramMode())
        return;

    if (options.bulkEraseBeforeProgram) {
        cLink.LeaveProgramMode();
        // The erase's own disable and enable nest inside the write's: the commands stay disabled.
        eraseDevice();
        cSink.showProgress();
        if (!cLink.EnterProgramMode())
            return;
    } else {
        cSink.history("... NO BULKerase before programming !!!");
    }

    const uint32_t prog = static_cast<uint32_t>(std::clamp<int32_t>(cDevice.prog, 0, ImageSet::ProgramWords));
    const uint32_t data = static_cast<uint32_t>(std::clamp<int32_t>(cDevice.data, 0, ImageSet::DataBytes));
    const bool readBack = options.verifyDuringProgram;
    cSink.progressText(readBack ? "Writing/Verifying Program Memory ..." : "Writing Program Memory ...");
    uint32_t retries = 0;
    uint32_t blanks = 0;
    const uint32_t limit = options.stopAfterBlankWords ? static_cast<uint32_t>(BlankStopCount) : prog;
    uint32_t lastAddress = 0;
    uint32_t lastRead = 0;

    // The early stop skips only blank words: it applies once the rest of program memory is blank.
    int64_t lastCode = -1;
    for (uint32_t i = 0; i < prog; ++i)
        if (image.program[i] != ImageSet::BlankWord)
            lastCode = i;
    uint32_t i = 0;
    for (; i < prog && !cLink.isCancelled() && !(blanks >= limit && int64_t{i} > lastCode); ++i) {
        if (image.program[i] == ImageSet::BlankWord)
            ++blanks;
        lastAddress = i;
        if (cLink.read(DeviceCommand::ReadProgramWord) != image.program[i])
            writeWord(false, image.program[i], readBack, options.retries, retries, lastRead);
        cLink.send(DeviceCommand::IncrementAddress);
        setBar(i + 1);
    }
    if (blanks >= limit && !cLink.isCancelled()) {
        // The address counter must still reach data memory.
        for (; i < prog && !cLink.isCancelled(); ++i)
            cLink.send(DeviceCommand::IncrementAddress);
        cSink.history("... many $3FFF, ready !!!");
    }

    for (uint32_t j = 0; j < data && !cLink.isCancelled(); ++j) {
        lastAddress = ImageSet::DataAddress + j;
        if ((cLink.read(DeviceCommand::ReadDataByte) & 0xFF) != image.data[j])
            writeWord(true, image.data[j], readBack, options.retries, retries, lastRead);
        cLink.send(DeviceCommand::IncrementAddress);
        setBar(prog + j + 1);
    }

    if (!cLink.isCancelled()) {
        cSink.progressText("Writing Configuration and Fuses ...");
        cLink.load(DeviceCommand::LoadConfiguration, 0x3FFF);
    }
    for (uint32_t k = 0; k < ImageSet::ConfigWords && !cLink.isCancelled(); ++k) {
        lastAddress = ImageSet::ConfigAddress + k;
        // Words 4 to 6 are not read back: 4 and 5 are not implemented, 6 is the fixed device ID.
        const bool checked = readBack && (k <= 3 || k == ImageSet::FuseWord);
        if (!writeWord(false, image.config[k], checked, options.retries, retries, lastRead))
            cSink.progressText(hexText(lastRead, 6) + " " + hexText(image.config[k], 6));
        cLink.send(DeviceCommand::IncrementAddress);
    }

    if (cLink.isCancelled()) {
        cSink.progressText("ERROR, writing address " + hexText(lastAddress, 4));
        cSink.progressText("Number of retries was " + std::to_string(retries));
        cSink.history("... aborted, nr. retries = " + std::to_string(retries));
        WriteOk = false;
    } else {
        cSink.progressText("Total Retries = " + std::to_string(retries));
        cSink.history("... ok");
        WriteOk = true;
    }
    cLink.LeaveProgramMode();
    VerifyOk = true;
    if (options.verifyAfterProgram && WriteOk)
        verifyDevice();
    else if (options.verifyAfterProgram)
        VerifyOk = false;
    writeResultFile(WriteOk && VerifyOk);
}
