#pragma once
// The inputs of the link benchmark, written to a folder: objects with their symbols and relocations and a
// library whose members are imported one by one, as COFF for zelbind and, of the same shape, as assembly
// sources for a peer linker of ELF objects.
#include "CoffBuilder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace linkbench {

// The command file of the link: one code page and two data banks of a Core16E device.
extern const char* const COMMANDS;

// The library's members for `objects` objects.
int memberCount(int objects);

// Object i of `objects`: eight functions of one word each, five static labels, calls into its two
// neighbours and into the library, and every tenth object a byte of initialised and one of uninitialised
// data, referred to by the code.
CoffBuilder benchObject(int i, int objects, int members);
// Member j defines two names and needs the first of member j + 1, so that importing one brings the next.
CoffBuilder benchMember(int j, int members);

// module_<i>.o for every object, rt.lib and bench.lkr in `dir`; the names of the objects and the library
// in the order of the link.
std::vector<std::string> writeCoffLink(const std::filesystem::path& dir, int objects);

// module_<i>.s and member_<j>.s in `dir`, the same objects for x86-64: the same functions, labels, calls,
// data and library members.
void writeElfTwinSources(const std::filesystem::path& dir, int objects);

} // namespace linkbench
