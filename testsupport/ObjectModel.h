#pragma once
// An object file described record by record as raw bytes, the image that the layout must give it, and the
// library image of such objects, all computed from the description alone. The writer and the librarian
// are held against it: what they write is compared byte for byte with what the description gives.
#include "ArFile.h"
#include "Coff.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ModelSection {
    std::string name;
    uint32_t flags = 0;
    uint32_t paddr = 0;
    uint32_t vaddr = 0;
    std::vector<uint8_t> bytes; // for a section with STYP_BSS: as many zero bytes as it is long
    std::vector<std::array<uint8_t, 12>> relocs;
    std::vector<std::array<uint8_t, 16>> lines;
};

struct ModelObject {
    std::string fileName;
    uint16_t fileFlags = 0;
    uint32_t timdat = 0;
    std::array<uint8_t, 16> optHdr{};
    std::vector<ModelSection> sections; // numbered 1, 2, ... in this order
    std::vector<std::array<uint8_t, 18>> symbols;
    std::vector<std::string> strings; // keys follow each other from 4
};

// The string-table key of the first string equal to `text`, or 0.
uint32_t modelKey(const ModelObject& object, const std::string& text);

// The kind of a symbol's first aux entry, from the symbol's bytes.
int modelAuxKind(const std::array<uint8_t, 18>& symbol);

// The whole image of the object as the layout puts it, with its time stamp.
std::vector<uint8_t> modelImage(const ModelObject& object);

// The library of these members in this order.
std::vector<uint8_t> modelLibrary(const std::vector<ModelObject>& members);

// The object as a model for the writer, before it is laid out.
Coff modelCoff(const ModelObject& object);

// The description of a model read from an image: its sections in number order, its records as bytes, its
// strings in key order. The image that the description gives is the one the layout gives the contents.
ModelObject describedObject(const Coff& coff);

// An object of unusual but valid contents made from `seed`: every aux kind with its reserved bytes set,
// functions with call records, symbols with more aux entries than their kind needs, empty sections,
// sections without data, names of exactly eight characters, many strings. `tag` starts every external
// name, so that objects of different tags define different symbols.
ModelObject randomObject(uint32_t seed, const std::string& fileName, const std::string& tag);
