// Runs the whole librarian on arbitrary bytes as its library, in an empty folder of its own that also
// holds a sound object "add.o". The first byte chooses the command: list, extract all or one member,
// delete a member, add or replace one. A run that fails leaves the library as it was (unless reading it
// alone reports an error, see readsWithErrors); a library that a run rewrote reads back, and so does
// every member a run extracted.
#include "ToolRun.h"

#define main zelarcMain
#include "zelarc.cpp"
#undef main

#include "ArFile.h"
#include "CoffBuilder.h"
#include "FileAccess.h"
#include "FileIo.h"

#include <algorithm>
#include <memory>

namespace {

const char* const TARGET = "fuzz_zelarc";

std::vector<std::string> commandLine(uint8_t choice) {
    switch (choice % 6) {
    case 0:
        return {"zelarc", "/q", "/t", "fuzz.lib"};
    case 1:
        return {"zelarc", "/q", "/x", "fuzz.lib"};
    case 2:
        return {"zelarc", "/q", "/x", "fuzz.lib", "a.o"};
    case 3:
        return {"zelarc", "/q", "/d", "fuzz.lib", "a.o"};
    case 4:
        return {"zelarc", "/q", "/r", "fuzz.lib", "add.o"};
    default:
        return {"zelarc", "/q", "-r", "fuzz.lib", "add.o", "a.o"};
    }
}

const std::vector<uint8_t>& addedObject() {
    static const std::vector<uint8_t> bytes = [] {
        CoffBuilder b("add.o");
        b.processor(0x4E01, 14, 8);
        int code = b.section(".code_add", STYP_TEXT, 0, words({0x0008}));
        b.function("added", 0, static_cast<int16_t>(code));
        return b.image();
    }();
    return bytes;
}

std::vector<uint8_t> bytesOf(const std::string& name) {
    std::vector<uint8_t> bytes;
    if (!readWholeFile(name, bytes))
        failRun(TARGET, "a file of the run cannot be read");
    return bytes;
}

bool readsBack(const std::string& name, bool library) {
    bool sound = false;
    runGuarded([&] {
        const std::vector<uint8_t> bytes = bytesOf(name);
        sound = library ? Archive::make(ByteView(bytes.data(), bytes.size()), name) != nullptr
                        : Coff::make(ByteView(bytes.data(), bytes.size()), 0, name) != nullptr;
    });
    return sound;
}

// Whether reading the library alone reports an error that still yields it: a symbol defined by two
// members. The count of that error ends the run with status 1 although deleting one of them repairs
// the library, which is then rewritten.
bool readsWithErrors(const std::vector<uint8_t>& bytes) {
    Error::cErrors = 0;
    bool read = false;
    runGuarded([&] { read = Archive::make(ByteView(bytes.data(), bytes.size()), "fuzz.lib") != nullptr; });
    return read && Error::errors() > 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    prepareFuzzing();
    enterEmptyRunFolder(TARGET);
    const std::vector<uint8_t> input(data + 1, data + size);
    if (!putFile("fuzz.lib", ByteView(input.data(), input.size())) ||
        !putFile("add.o", ByteView(addedObject().data(), addedObject().size())))
        failRun(TARGET, "the input files cannot be written");
    const bool repairable = readsWithErrors(input);
    const std::vector<std::string> words = commandLine(data[0]);
    const int status = runProgram(run, words);
    const bool changes = words[2] == "/d" || words[2] == "/r" || words[2] == "-r";
    if (status != 0 && !repairable && bytesOf("fuzz.lib") != input)
        failRun(TARGET, "a failed run changed the library");
    if (status == 0 && changes && !readsBack("fuzz.lib", true))
        failRun(TARGET, "a rewritten library does not read back");
    if (status == 0 && words[2] == "/x")
        for (const std::string& name : filesHere())
            if (name != "fuzz.lib" && name != "add.o" && !readsBack(name, false))
                failRun(TARGET, "an extracted member does not read back");
    return 0;
}
