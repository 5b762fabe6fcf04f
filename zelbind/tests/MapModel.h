#pragma once
// A model of the linker's map file, made from an executable alone: what its tables must show, line by
// line, for the tests that link and compare the map byte for byte.
#include "Coff.h"

#include <cstdint>
#include <string>

// The whole map of `exe`, line ends as the file has them, the creation line's date as <date>;
// `progMemSize` is the number of program locations the command files declare.
std::string modelMap(const Coff& exe, uint32_t progMemSize);
// A map as written, its date masked as modelMap masks it.
std::string maskedMap(std::string map);
