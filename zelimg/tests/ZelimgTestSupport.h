#pragma once
// Helpers of the HEX converter's tests: HEX file texts and byte sequences.
#include "ProgramRun.h"
#include "ReporterCapture.h"
#include "ScratchDir.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// One section of a test executable: its flags, word address and contents.
struct SectionFixture {
    const char* name;
    uint32_t flags;
    uint32_t address;
    std::vector<uint8_t> bytes;
};

// HEX file text: the lines, each ended by CR LF.
std::string hexText(std::initializer_list<const char*> lines);

// Bytes first, first + 1, ... (modulo 256).
std::vector<uint8_t> byteSequence(uint8_t first, size_t count);
