#pragma once
// The placement request of one SECTION directive, and the name lookup shared by the lists of directives
// and of memory regions.
#include <ostream>
#include <string>

class SectionDesc {
public:
    SectionDesc() = default;
    SectionDesc(const std::string& name, const std::string& loadMemory, const std::string& runMemory);

    std::string getName() const { return cName; }
    std::string getLoadMemory() const { return cLoadMemory; }
    std::string getRunMemory() const { return cRunMemory; }

    // Directives are told apart by section name alone: a second directive for a section is a duplicate
    // whatever memories it names.
    bool operator==(const SectionDesc& other) const { return cName == other.cName; }
    bool operator<(const SectionDesc& other) const { return cName < other.cName; }

    void print(std::ostream& out) const;

private:
    std::string cName;
    std::string cLoadMemory;
    std::string cRunMemory;
};

// Leaves `it` on the first element whose getName() equals `name` exactly and answers true; otherwise
// leaves it at the end and answers false.
template <class List, class Iterator> bool hasName(List& list, Iterator& it, const std::string& name) {
    for (it = list.begin(); it != list.end(); ++it)
        if (it->getName() == name)
            return true;
    return false;
}
