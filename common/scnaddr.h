#pragma once
#include <cstdint>
#include <string>

// A section name with an address in locations, ordered by address alone.
struct ScnAddr {
    ScnAddr() = default;
    ScnAddr(std::string name, uint32_t address) : cName(std::move(name)), cAddress(address) {}

    std::string cName;
    uint32_t cAddress = 0;
};

inline bool scnaddr_less(const ScnAddr& a, const ScnAddr& b) {
    return a.cAddress < b.cAddress;
}
inline bool scnaddr_greater(const ScnAddr& a, const ScnAddr& b) {
    return a.cAddress > b.cAddress;
}
