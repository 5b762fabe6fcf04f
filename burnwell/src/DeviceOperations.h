#pragma once
// The device operations of the main window: read all memories, read the ID, verify against the image,
// bulk erase, and write the image with retries, early stop, optional ID check, erase and verify, leaving
// the result file for a caller that runs the program in batch mode. Each handler is one command of the
// link: it starts with the cancel state clear, and a cancel or time-out ends it without a success line.
#include "DeviceParams.h"
#include "ImageBuffer.h"

#include <cstdint>
#include <string>
#include <vector>

class Link;
class UserSink;

// The settings dialog's controls that the write reads.
struct WriteOptions {
    bool checkIdBeforeProgram = false;   // cb_check_ID_before_program
    bool bulkEraseBeforeProgram = false; // cb_bulkerase_before_program
    bool verifyDuringProgram = false;    // cb_verify_during_prog: read back and repeat until it matches
    int retries = 3;                     // spin_retries: attempts per word (at least one is made)
    bool stopAfterBlankWords = true;     // cb_fast_FF_program: early stop after 20 blank words
    bool verifyAfterProgram = false;     // cb_verify_after_prog
};

struct IdReading {
    uint32_t id;  // word 6 AND IDmask, or 0xFFFFFF when it could not be read
    bool matches; // false also when the read failed or was cancelled
};

class DeviceOperations {
public:
    static constexpr uint32_t NoId = 0xFFFFFF;
    static constexpr int VerifyListLimit = 20;
    static constexpr int BlankStopCount = 20;

    // `device` is the main window's DeviceParams, read at every operation.
    DeviceOperations(Link& link, UserSink& sink, ImageBuffer& images, const DeviceParams& device);

    // The result file: the executable's name with ".out", in the folder of the settings.
    void setResultFile(const std::string& path) { cResultFile = path; }
    const std::string& resultFile() const { return cResultFile; }

    // Reads program memory, data memory and the configuration words into a scratch set; true, with the
    // set replaced, only when the read completed.
    bool ReadAllMemories(int set);
    IdReading ReadDeviceId();

    void ReadDevice1Click();
    void ReadID1Click();
    void VerifyDevice1Click();
    void EraseDevice1Click();
    void WriteDevice1Click(const WriteOptions& options);
    void knop_hide_verify_errorsClick();

    // After a write: it ended without abort; no verify found a difference.
    bool WriteOk = false;
    bool VerifyOk = false;
    // Whether the last write left its "ok" in the result file for a caller to read.
    bool resultRecorded() const { return cResultRecorded; }

private:
    // The device's sizes as they index the image sets, whatever a caller put into the parameters.
    uint32_t programWords() const;
    uint32_t dataBytes() const;
    void verifyDevice();
    void eraseDevice();
    // The erase of the memory loaded last: its two steps, the programming cycle, and the two steps again.
    void bulkEraseCycle();
    // The state of one write: what it reads of the options, the retries so far, the address and the read
    // that a failure report names.
    struct WritePass {
        const WriteOptions& options;
        uint32_t retries = 0;
        uint32_t lastAddress = 0;
        uint32_t lastRead = 0;
    };
    // The write after its opening lines, as its steps.
    void writeDevice(const WriteOptions& options);
    // A known device, the edited boxes taken into set 0, and the ID check; false when the write stops.
    bool checkBeforeWrite(const WriteOptions& options);
    // Enters programming mode, bulk-erasing first when asked; false when the mode cannot be entered.
    bool eraseBeforeWrite(const WriteOptions& options);
    void writeProgramMemory(WritePass& pass);
    void writeDataMemory(WritePass& pass);
    void writeConfiguration(WritePass& pass);
    // The outcome in the progress window and the History, the verify after the write, the result file.
    void reportWrite(const WritePass& pass);
    void setBar(uint32_t done);
    // Writes one word or byte; with `readBack`, reads it back and tries again up to the options' attempts
    // in all, and returns false (with the command cancelled) when it still differs, the pass's `lastRead`
    // holding what was read last. Attempts beyond the first are added to the pass's retries.
    bool writeWord(bool dataByte, uint32_t word, bool readBack, WritePass& pass);
    // What `image` holds past the device's program or data memory, as the first such word or byte, or an
    // empty string when it all lies in the device.
    std::string partPastTheDevice(const ImageSet& image) const;
    std::vector<std::string> compareImages(int& differences, bool& stopped) const;
    void writeResultFile(bool success);

    Link& cLink;
    UserSink& cSink;
    ImageBuffer& cImages;
    const DeviceParams& cDevice;
    std::string cResultFile;
    bool cResultRecorded = false;
};
