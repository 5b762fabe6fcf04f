#pragma once
// Links run as a user runs them: fixture objects, libraries and command files written into a scratch
// directory, the built zelbind started there, and what it printed and wrote read back.
#include "CoffBuilder.h"
#include "ProgramRun.h"
#include "ScratchDir.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Devices of the device table, one or two of each family.
constexpr uint16_t CORE14 = 0x4E01;       // QVF381: 1 page, 2 banks
constexpr uint16_t CORE14_OTHER = 0x4E02; // QVF2552X
constexpr uint16_t CORE14_BIG = 0x4E3B;   // QVF664: 4 pages, 4 banks
constexpr uint16_t CORE16 = 0x6A01;       // QVS2501
constexpr uint16_t CORE12 = 0x3C01;       // QVT361
constexpr uint16_t CORE16E = 0x8D01;      // QVE333, with the extended mode
constexpr uint16_t FUNCTION_TYPE = 2 << 4;

// An object built for `device`, with the device's word widths in its optional header.
CoffBuilder objectFor(const std::string& name, uint16_t device = CORE14, uint16_t fileFlags = 0);

// The command-file text of a Core14 device: one CODEPAGE and one DATABANK.
extern const char* const CORE14_LKR;

std::string banner();
std::string summary(int errors);
// What a link that fails with `message` prints.
std::string failure(const std::string& message, int errors = 1);

class LinkDir {
public:
    std::string operator/(const std::string& name) const { return cDir / name; }
    const std::string& path() const { return cDir.path(); }

    void write(const std::string& name, const CoffBuilder& object) const;
    void write(const std::string& name, const std::string& text) const;
    void library(const std::string& name, const std::vector<CoffBuilder>& members) const;

    ProgramRun link(const std::vector<std::string>& arguments) const;
    // The objects written under their own names and `commands` as dev.lkr, linked as "dev.lkr", the
    // objects, then `options`.
    ProgramRun linkObjects(const std::vector<CoffBuilder>& objects, const std::string& commands,
                           const std::vector<std::string>& options = {}) const;
    // The file read back with the project's reader; null when it is missing or unreadable.
    std::unique_ptr<Coff> read(const std::string& name = "a.out") const;
    bool has(const std::string& name) const;
    std::string text(const std::string& name) const;
    std::vector<std::string> files() const { return cDir.files(); }

private:
    ScratchDir cDir;
};

// A link of a model's case ends as the model says: with `message` empty, silently with exit code 0;
// otherwise with that message alone, exit code 1 and no executable. A mismatch of what was printed or of
// the exit code is fatal, so that the caller stops (testing::Test::HasFatalFailure()).
void expectLinkEnding(const LinkDir& dir, const ProgramRun& run, const std::string& message);

// The contents of a section of an executable, empty when it has none.
std::vector<uint8_t> contentsOf(const Coff& coff, const std::string& section);
// Section names of an executable in section-number order.
std::vector<std::string> sectionOrder(const Coff& coff);
// The value of the first symbol of that name.
uint32_t valueOf(const Coff& coff, const std::string& symbol);
// A number as a command file or a message writes it: "0x1A2B".
std::string hexText(uint32_t value);
