#pragma once
// The STACK directive: the stack's size and the data-memory region it is asked for.
#include <cstdint>
#include <ostream>
#include <string>

class StackDesc {
public:
    StackDesc(uint32_t size, const std::string& runMemory) : cSize(size), cRunMemory(runMemory) {}

    uint32_t getSize() const { return cSize; }
    std::string getRunMemory() const { return cRunMemory; }

    bool operator<(const StackDesc& other) const { return cSize < other.cSize; }
    bool operator==(const StackDesc& other) const { return cSize == other.cSize; }

    void print(std::ostream& out) const;

private:
    uint32_t cSize;
    std::string cRunMemory;
};
