/*
 * Runs the linker on small objects built in memory and checks what it prints, its exit code and
 * the files it leaves. The objects and a command file go into the directory held by LinkDir, the
 * linker is run there, and its output file is loaded back so that tests can look into sections and
 * symbols. The expected texts share the banner and summary pieces, so a test states just its own
 * message.
 */
#include "LinkRun.h"

#include "ReporterCapture.h"
#include "Version.h"
#include "dvproc.h"

#include <gtest/gtest.h>

#include <cstdio>

const char* const CORE14_LKR = "CODEPAGE NAME=page0 START=0x0 END=0x7FF\n"
                               "DATABANK NAME=gpr0 START=0x20 END=0x6F\n";

CoffBuilder objectFor(const std::string& name, uint16_t device, uint16_t fileFlags) {
    CoffBuilder b(name);
    // A code the device table lacks gets the widths of a Core14 device.
    int index = convertDvsProcType(isDvsProcTypeSupported(device) ? device : CORE14);
    // The object keeps the device code it was given, even one the table lacks; just the widths are
    // borrowed.
    b.processor(device, getRomWidth(index), getRamWidth(index)).flags(fileFlags);
    return b;
}

std::string banner() {
    return std::string(Version::linker()) + "\n" + Version::notice() + "\n";
}

std::string summary(int errors) {
    return "Errors    : " + std::to_string(errors) + "\n\n";
}

std::string failure(const std::string& message, int errors) {
    return banner() + "Error - " + message + "\n" + summary(errors);
}

// An empty message means the link must succeed. A failed ASSERT leaves this function but not the
// calling test.
void expectLinkEnding(const LinkDir& dir, const ProgramRun& run, const std::string& message) {
    if (message.empty()) {
        ASSERT_EQ(run.output, banner() + summary(0));
        ASSERT_EQ(run.exitCode, 0);
        return;
    }
    ASSERT_EQ(run.output, failure(message));
    ASSERT_EQ(run.exitCode, 1);
    EXPECT_FALSE(dir.has("a.out"));
}

void LinkDir::write(const std::string& name, const CoffBuilder& object) const {
    ASSERT_TRUE(object.writeFile(cDir / name)) << name;
}

void LinkDir::write(const std::string& name, const std::string& text) const {
    cDir.write(name, text);
}

void LinkDir::library(const std::string& name, const std::vector<CoffBuilder>& members) const {
    ReporterScope quiet;
    std::vector<Coff> built;
    for (const CoffBuilder& member : members)
        built.push_back(member.build());
    ASSERT_TRUE(writeLibrary(cDir / name, built)) << name;
}

ProgramRun LinkDir::link(const std::vector<std::string>& arguments) const {
    ProgramRun run = runProgram(ZELBIND_PATH, arguments, cDir.path());
    // The linker writes nothing to standard error; anything there comes from a sanitizer or the runtime.
    EXPECT_EQ(run.errorText, "");
    return run;
}

ProgramRun LinkDir::linkObjects(const std::vector<CoffBuilder>& objects, const std::string& commands,
                                const std::vector<std::string>& options) const {
    std::vector<std::string> arguments{"dev.lkr"};
    for (const CoffBuilder& object : objects) {
        // The name comes from the built object and serves as both file name and argument, so
        // objects of one link need distinct names, none of them dev.lkr.
        std::string name = object.build().cFileName;
        write(name, object);
        arguments.push_back(name);
    }
    arguments.insert(arguments.end(), options.begin(), options.end());
    write("dev.lkr", commands);
    return link(arguments);
}

std::unique_ptr<Coff> LinkDir::read(const std::string& name) const {
    // A missing file gives null, so callers must check the pointer before using it.
    if (!has(name))
        return nullptr;
    ReporterScope quiet;
    return std::unique_ptr<Coff>(Coff::make(cDir / name));
}

bool LinkDir::has(const std::string& name) const {
    return fileExists(cDir / name);
}

std::string LinkDir::text(const std::string& name) const {
    return readText(cDir / name);
}

// A section that is absent and one that is empty both give an empty vector.
std::vector<uint8_t> contentsOf(const Coff& coff, const std::string& section) {
    auto it = coff.cRawData.find(section);
    if (it == coff.cRawData.end() || it->second.size() == 0)
        return {};
    return std::vector<uint8_t>(it->second.bytes(), it->second.bytes() + it->second.size());
}

std::vector<std::string> sectionOrder(const Coff& coff) {
    std::vector<std::string> names;
    for (const auto& [number, name] : coff.cScnNum)
        names.push_back(name);
    return names;
}

uint32_t valueOf(const Coff& coff, const std::string& symbol) {
    // Auxiliary entries are stepped over, since they hold no name: a symbol at index 3 with 2 of
    // them leads to index 6. The first match wins.
    for (size_t i = 0; i < coff.cSymTbl.size(); i += 1 + coff.cSymTbl[i].n_numaux)
        if (Coff::getName(coff.cSymTbl[i], coff.cStrTbl) == symbol)
            return coff.cSymTbl[i].n_value;
    ADD_FAILURE() << "no symbol " << symbol;
    // This 0 could also be a real value; the failure recorded above tells them apart.
    return 0;
}

std::string hexText(uint32_t value) {
    // The longest text, 0xFFFFFFFF, takes 11 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}
